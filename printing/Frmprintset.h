// The print settings dialog: printer choices, margins and gaps, picture size, zoom,
// the nine report fonts, the line colour, header and footer texts and the 28 layout slots.
#pragma once

#include <array>
#include <QDialog>

#include "PrintSettingsRules.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace drawpanel {
class DrawPanel;
}

namespace printing {

class Frmprintset : public QDialog {
    Q_OBJECT
public:
    explicit Frmprintset(QWidget* parent = nullptr);

    // Skin, the slot lists from bgxm, the printer choices and every setting from options.ini.
    void Form_Load();
    // True after Save, false after Quit; closing otherwise leaves it.
    bool Bset() const { return bset_; }

    // Commands.
    void ChooseReportFont(int n);
    void LineSet_Click();
    void ButtnSave_Click();
    void ButtnQuit_Click();
    // The printer choices, then every number; the first refusal is shown and focused.
    bool ValidatePrintSettings();

    // Widgets by name; slot i (1 to 28) is Comboxm(i - 1).
    QWidget* control(const QString& name) const;
    QComboBox* slotList(int i) const { return slots_[i - 1]; }
    const ReportFont& font(int n) const { return fonts_[n]; }
    std::int32_t lineColor() const { return lineColor_; }

private:
    void buildUi();
    QWidget* makeButton(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
                        int height);
    QLineEdit* makeEdit(QWidget* parent, const char* name, int left, int top, int width);
    void ApplySkin();
    void drawChrome();
    void FillLayoutSlots();
    void LoadSettingsIntoForm();
    void paintLineColor();
    PrintSettingsValues values() const;

    bool bset_ = false;
    std::array<ReportFont, kFontCount + 1> fonts_;
    std::array<std::optional<FontTexts>, kFontCount + 1> storedFonts_;  // until the user chooses the font
    std::int32_t lineColor_ = 0;
    std::array<QComboBox*, kSlotCount> slots_{};
    std::array<QLineEdit*, kPrintNumberCount> numbers_{};
    drawpanel::DrawPanel* picfont_ = nullptr;
    drawpanel::DrawPanel* picprinter_ = nullptr;
    drawpanel::DrawPanel* pictool_ = nullptr;
    QWidget* picrpt_ = nullptr;
    QWidget* tlinecolor_ = nullptr;
    QCheckBox* chkpic_ = nullptr;
    QLineEdit* txthead_ = nullptr;
    QLineEdit* txtfoot_ = nullptr;
    PrinterChoices* choices_ = nullptr;
};

// Shows the dialog modally; answers its Bset.
bool ShowFrmprintset(QWidget* parent = nullptr);
// The main window's 打印选项设置: with no printer installed the message, else the dialog.
void OpenPrintSettingsFromMenu(QWidget* parent = nullptr);

}  // namespace printing
