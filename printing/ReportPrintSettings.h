// The report's print settings from options.ini: printer, margins and spacings,
// nine fonts, 28 layout slots; the loader that also chooses and configures the printer.
#pragma once

#include <array>
#include <cstdint>
#include <QString>
#include <QStringList>

#include "DrawingSurface.h"

namespace printing {

constexpr int kSlotCount = 28;
constexpr int kFontCount = 9;

struct ReportPrintSettings {
    // Section "printer".
    QString mPrinter;
    std::int32_t mPaper = 0;
    QString mColor, mDirection, mQuality;
    // Section "parameter", millimetres.
    float bTop = 10, bBotton = 10, bLeft = 15, bRight = 15;
    float hjj = 4, hjj2 = 1.5f;
    std::array<float, 4> djj{4, 4, 4, 4};
    float PicWidth = 40;
    float Zoom = 1;
    bool bpic = true;
    std::int32_t LineColor = 0;
    QString rpthead, rptfoot;

    std::array<ReportFont, kFontCount + 1> Fonts;  // 1 to 9
    std::array<QString, kSlotCount + 1> SlotLabel;  // 1 to 28
    std::array<QString, kSlotCount + 1> SlotField;  // 1 to 28

    // The printer's printable area and its unprintable margin at one side, millimetres.
    double PrintableWidth = 0, PrintableHeight = 0;
    double PaperOffsetX = 0, PaperOffsetY = 0;

    // Paging: pages of the last complete rendering, the page shown, the page being drawn.
    int PageCount = 0;
    int PreviewPage = 1;
    int PageNumber = 1;

    const ReportFont& font(int n) const { return Fonts[n]; }
    // Slot i prints when both its label and its field number are set.
    bool slotPrinted(int i) const { return !SlotLabel[i].isEmpty() && !SlotField[i].isEmpty(); }
    // Slot i has neither label nor field number.
    bool slotEmpty(int i) const { return SlotLabel[i].isEmpty() && SlotField[i].isEmpty(); }
};

// The seven keys of a font section, in the order a save writes them, and their texts.
inline constexpr std::array<const char*, 7> kFontKeys{"mFontname",   "mFontsize",       "mforecolor",    "mFontBold",
                                                      "mFontItalic", "mFontStrikethru", "mFontUnderline"};
using FontTexts = std::array<QString, kFontKeys.size()>;
// The texts of section "font" + n as stored (missing keys empty).
FontTexts ReadFontTexts(int n, const QString& file);
// Reads font n from its texts into f: a text missing or unreadable leaves that part of f, a size
// out of range takes the default size, a missing face font n's default face. taken (when given)
// tells which texts were read as they stand. The print rules of font 1 are not applied here.
void ReadFont(int n, ReportFont& f, const FontTexts& texts, std::array<bool, kFontKeys.size()>* taken = nullptr);

// Reads the four groups of sections of file into s, labelling the slots from itemNames
// (position 1 first). Missing or unreadable numbers keep the values s had; a number out
// of its range (FitPrintNumbers) and a font size out of range take their defaults.
void ReadPrintSettings(ReportPrintSettings& s, const QStringList& itemNames, const QString& file);

// Chooses the printer by mPrinter (the current one stays when none matches), applies
// paper, colour, orientation and quality where the printer takes them, and measures
// the printable area.
void ConfigurePrinter(ReportPrintSettings& s);
// Applies paper, colour, orientation and quality of s to the current printer again.
void ApplyPrinterSettings(const ReportPrintSettings& s);

// ReadPrintSettings from the program's options.ini, ConfigurePrinter, the numbers fitted
// to the printable area (FitPrintNumbers), and paging reset.
void LoadPrintSettings(ReportPrintSettings& s, const QStringList& itemNames);

// The slot label a stored xm value gives: the item name at its whole-number position 1 to 25.
QString slotLabelOf(const QString& stored, const QStringList& itemNames);

}  // namespace printing
