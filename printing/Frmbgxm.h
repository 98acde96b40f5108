// The report item names editor: the 25 rows of bgxm in a grid; Modify and Save rename
// the selected item, nothing else changes.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class QLineEdit;

namespace drawpanel {
class DrawPanel;
}
namespace grid {
class FlexGrid;
}

namespace printing {

class Frmbgxm : public QDialog {
    Q_OBJECT
public:
    explicit Frmbgxm(QWidget* parent = nullptr);
    ~Frmbgxm() override;

    // Skin, the list, and the grid handed to the shared grid skin (when there is one).
    void Form_Load(QObject* gridSkin = nullptr);

    // Commands.
    void ButtnUpdate_Click();
    void ButtnSave_Click();
    void ButtnQuit_Click();

    QString EditState() const { return editState_; }
    QString SelectedCode() const { return selectedCode_; }
    grid::FlexGrid* MSHFlexGrid1() const { return grid_; }
    QLineEdit* Text1() const { return text1_; }
    QLineEdit* Text2() const { return text2_; }
    QLineEdit* Comboks() const { return comboks_; }
    QWidget* control(const QString& name) const;
    bool isControlEnabled(const QString& name) const;

private:
    void buildUi();
    void ApplySkin();
    void LoadList();
    void ShowSelectedRow();
    void ExtendRowSelection();
    void showRow(int row);
    void setControlEnabled(const QString& name, bool enabled);

    QPointer<QObject> gridSkin_;
    QString editState_;
    QString selectedCode_;
    drawpanel::DrawPanel* pictool_ = nullptr;
    drawpanel::DrawPanel* picdata_ = nullptr;
    grid::FlexGrid* grid_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QLineEdit* text2_ = nullptr;
    QLineEdit* comboks_ = nullptr;
};

// Shows the editor modally, its grid in the shared grid skin.
void ShowFrmbgxm(QWidget* parent = nullptr, QObject* gridSkin = nullptr);

}  // namespace printing
