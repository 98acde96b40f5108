// The report query form "请输入查询条件": fifteen conditions, the result grid with its
// column choices, printing the grid and opening a found report in the editor.
#pragma once

#include <array>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include "GridPrinting.h"
#include "ReportQuery.h"

class QCheckBox;
class QComboBox;
class QDateEdit;

namespace drawpanel {
class DrawPanel;
}
namespace grid {
class FlexGrid;
}

namespace query {

class Frmfind : public QWidget {
    Q_OBJECT
public:
    // sharedSkin: the main window's grid skin, or nullptr.
    explicit Frmfind(QObject* sharedSkin = nullptr, QWidget* parent = nullptr);
    ~Frmfind() override;

    // The conditions of the last query, without the leading "and".
    QString Sql() const { return sql_; }
    void setSql(const QString& sql) { sql_ = sql; }

    grid::FlexGrid* MGrid() const { return grid_; }
    QWidget* button(const QString& name) const { return buttons_.value(name); }
    // An input of the conditions panel by its name (DT1, DT2, Text3 .. Text15).
    QWidget* input(const QString& name) const { return inputs_.value(name); }
    // Check box xm1 .. xm21.
    QCheckBox* xm(int n) const { return ticks_[n - 1]; }
    QWidget* Pictiaojian() const;
    QWidget* Picturexm() const;
    const GridPrintSettings& gridPrintSettings() const { return printSettings_; }

    // The conditions as the inputs hold them.
    QueryConditions conditions() const;
    // True while the grid holds a query result.
    bool hasResult() const;

    void Form_Load();
    void buttonYes_Click();
    void CmdPrintSet_Click();
    void CmdPrint_Click();
    void buttnview_Click();
    void ButtnQuit_Click();
    void ShowPanel(int n);
    void ResetGrid();
    void xm_Click(int n);
    void MGrid_MouseUp(int button, int shift, double x, double y);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildUi();
    void ApplySkin();
    void layoutForm();
    QComboBox* combo(const QString& name) const;

    QPointer<QObject> skin_;
    bool skinAttached_ = false;
    QString sql_;
    drawpanel::DrawPanel* pictool_ = nullptr;
    QWidget* linetool1_ = nullptr;
    drawpanel::DrawPanel* conditions_ = nullptr;
    drawpanel::DrawPanel* columns_ = nullptr;
    grid::FlexGrid* grid_ = nullptr;
    QHash<QString, QWidget*> buttons_;
    QHash<QString, QWidget*> inputs_;
    std::array<QCheckBox*, 21> ticks_{};
    GridPrintSettings printSettings_;
};

}  // namespace query
