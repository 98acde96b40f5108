// The grid print settings dialog "打印设置": printer, paper, colour mode, orientation,
// quality and margins, stored in the section "gridprint" of options.ini.
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace drawpanel {
class DrawPanel;
}
namespace printing {
class PrinterChoices;
}

namespace query {

class FrmfindGrid : public QDialog {
    Q_OBJECT
public:
    explicit FrmfindGrid(QWidget* parent = nullptr);
    ~FrmfindGrid() override;

    QComboBox* cboPrinter() const { return printer_; }
    QComboBox* ComboPaper() const { return paper_; }
    QComboBox* ComboColor() const { return color_; }
    QComboBox* ComboDirection() const { return direction_; }
    QComboBox* ComboQuality() const { return quality_; }
    QLineEdit* Ttop() const { return margins_[0]; }
    QLineEdit* Tbotton() const { return margins_[1]; }
    QLineEdit* Tleft() const { return margins_[2]; }
    QLineEdit* Tright() const { return margins_[3]; }
    QWidget* buttonSave() const { return save_; }
    QWidget* buttonBack() const { return back_; }

    // Skin, code tables, then LoadSettings.
    void Form_Load();
    // Fills and preselects every field from "gridprint"; a missing or non-numeric code
    // leaves its list without a choice.
    void LoadSettings();
    // True when every choice is made and every margin is a number that is not negative,
    // and the margins leave a printable area on the chosen paper.
    bool CheckSettings();
    // Checks, writes the nine keys and closes; a failed write is reported and the dialog stays.
    void buttonSave_Click();
    void buttonBack_Click();

private:
    drawpanel::DrawPanel* picdata_ = nullptr;
    QComboBox* printer_ = nullptr;
    QComboBox* paper_ = nullptr;
    QComboBox* color_ = nullptr;
    QComboBox* direction_ = nullptr;
    QComboBox* quality_ = nullptr;
    QLineEdit* margins_[4] = {};
    QWidget* save_ = nullptr;
    QWidget* back_ = nullptr;
    printing::PrinterChoices* choices_ = nullptr;
};

}  // namespace query
