// The printer choice group of a print settings dialog: printer, paper, colour mode,
// orientation and quality lists, filled from the printer catalog, selected from the
// saved values and checked before a save. A chosen printer becomes the program's
// current printer only when the dialog saves (CommitPrinter).
#pragma once

#include <array>
#include <QObject>
#include <QString>

class QComboBox;

namespace printing {

class PrinterChoices : public QObject {
    Q_OBJECT
public:
    // The dialog's five lists, by their names cboPrinter, ComboPaper, ComboColor, ComboDirection, ComboQuality.
    PrinterChoices(QComboBox* cboPrinter, QComboBox* ComboPaper, QComboBox* ComboColor, QComboBox* ComboDirection,
                   QComboBox* ComboQuality, QObject* parent = nullptr);

    struct Stored {
        QString mPrinter, mPaper, mColor, mDirection, mQuality;
        bool operator==(const Stored&) const = default;
    };

    // Fills the value arrays behind the colour, orientation and quality entries.
    void InitPrinterChoices();
    // Lists the installed printers.
    void FillPrinterList();
    // Lists the papers of the chosen printer and selects its paper. A printer without
    // papers is reported and leaves the list empty; a driver failure empties it silently.
    void FillPaperList();
    // Lists the printers and selects the current printer, then the saved choices.
    void SelectSavedChoices(const Stored& saved);
    // Checks that all five lists have a choice; the first missing one is reported and focused.
    bool CheckChoices();
    // The choices in their stored form.
    Stored StoredChoices() const;
    // Makes the chosen printer the program's current printer, with the chosen settings.
    void CommitPrinter();
    QString chosenPrinter() const { return chosen_; }

    const std::array<int, 2>& colorValues() const { return colorValues_; }
    const std::array<int, 2>& directionValues() const { return directionValues_; }
    const std::array<int, 4>& qualityValues() const { return qualityValues_; }

private:
    void choosePrinter(int index);
    void selectPrinterEntry(int index);
    static int chosenIndex(const QComboBox* list);

    QComboBox* printer_;
    QComboBox* paper_;
    QComboBox* color_;
    QComboBox* direction_;
    QComboBox* quality_;
    std::array<int, 2> colorValues_{};
    std::array<int, 2> directionValues_{};
    std::array<int, 4> qualityValues_{};
    QString chosen_;
};

}  // namespace printing
