// The related-reports list "相关报告记录": the stored reports with the DSA number or
// patient name just typed in the editor, to copy one into it or to view one there.
#pragma once

#include <QDialog>
#include <QVariantList>

namespace grid {
class FlexGrid;
}

namespace query {

class Frmcfsj : public QDialog {
    Q_OBJECT
public:
    explicit Frmcfsj(QWidget* parent = nullptr);

    // The statement listing the reports (all columns of reports) and its bound values;
    // used once, when the form loads.
    void setSql(const QString& sql, const QVariantList& params = {});

    grid::FlexGrid* MSHFlexGrid1() const { return grid_; }
    QWidget* button(const QString& name) const;

    // Skin, then FillRelatedGrid.
    void Form_Load();
    void FillRelatedGrid();
    // Copy the selected report into the open editor as a new report, or open it there
    // for viewing; the dialog closes when the editor holds it.
    void ButtnCopy_Click();
    void ButtnViewer_Click();
    void ButtnClose_Click();

private:
    void open(bool copy);

    QString sql_;
    QVariantList params_;
    grid::FlexGrid* grid_ = nullptr;
};

// Shows the list modally over the editor (the editor's hook for Enter in the DSA number and name).
void ShowRelatedReports(const QString& sql, const QVariantList& params);

}  // namespace query
