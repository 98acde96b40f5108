// The rules of the report print settings without widgets: the form and range of
// each number, the stored form of a layout slot and of a font, and the keys a save writes.
#pragma once

#include <array>
#include <optional>
#include <QList>
#include <QSizeF>
#include <QString>

#include "PrinterChoices.h"
#include "ReportPrintSettings.h"
#include "ini/IniFile.h"

namespace printing {

// A number as the settings take it: an optional sign, digits with an optional fraction or
// exponent, blanks around it; nullopt for anything else (the empty text included).
std::optional<double> parseSettingNumber(const QString& text);

// The twelve numbers of section "parameter", in the order they are checked.
enum class PrintNumber { Top, Bottom, Left, Right, Hjj, Hjj2, Djj1, Djj2, Djj3, Djj4, PicWidth, Zoom };
constexpr int kPrintNumberCount = 12;
using PrintNumbers = std::array<double, kPrintNumberCount>;

struct PrintNumberField {
    const char* key;           // key of section "parameter"
    const char* name;          // what the messages call it
    const char* notNumberText; // the message for a text that is no number
};
const PrintNumberField& printNumberField(PrintNumber n);

// The values a number may take, in millimetres (the zoom a factor).
struct NumberRange {
    double min = 0, max = 0;
    bool minOpen = false, maxOpen = false;
    bool contains(double v) const;
};
// The range of number n given the numbers before it in the checking order and the
// printable area: margins at least 0 and leaving a printable width and height; gaps from
// 0 to below the height between the margins; the picture positive with four of them
// (and their three half gaps) across the printable width and one within the height
// between the margins; the zoom above 0 and at most 5.
NumberRange rangeOf(PrintNumber n, const PrintNumbers& values, const QSizeF& printable);

// The first number that is refused, in the checking order (each: a number, then in its range).
struct NumberRefusal {
    PrintNumber field;
    QString text;
};
std::optional<NumberRefusal> CheckPrintNumbers(const std::array<QString, kPrintNumberCount>& texts,
                                               const QSizeF& printable);

// The record's field of number n.
float& numberOf(ReportPrintSettings& s, PrintNumber n);
// Replaces each number of s outside its range (checked in order against s's printable
// area, or only for its sign when the area is empty) by its default, or by the nearest
// closed end of its range when the default is outside too.
void FitPrintNumbers(ReportPrintSettings& s);

// Font sizes the settings take: above 0, at most 400 points.
bool fontSizeInRange(double size);

// Stored form of a layout slot that shows entry p (1 to 25) of its list, or nothing (any other p).
struct SlotStored {
    QString xm, id;
};
SlotStored slotStoredOf(int entry);
// The entry a stored xm text selects in a list of count item names; -1 for none.
int slotEntryOf(const QString& xm, int count);

// The stored form of a font: face, size in decimal (10.5, 9), colour in decimal, "True" or "False".
FontTexts FontTextsOf(const ReportFont& f);
// What a save writes for font n that the user left alone: each stored text the font reads as it
// stands; for a missing, unreadable or out-of-range one the stored form of that part of font.
FontTexts KeptFontTexts(int n, const FontTexts& stored, const ReportFont& font);

// What the print settings dialog saves.
struct PrintSettingsValues {
    PrinterChoices::Stored printer;
    std::array<QString, kPrintNumberCount> numbers;  // texts as typed
    bool bpic = true;
    std::int32_t LineColor = 0;
    QString rpthead, rptfoot;
    std::array<ReportFont, kFontCount + 1> fonts;     // 1 to 9
    // The stored texts of the fonts the user did not choose (KeptFontTexts); none: written from fonts.
    std::array<std::optional<FontTexts>, kFontCount + 1> storedFonts;
    std::array<int, kSlotCount + 1> slotEntries{};    // 1 to 28: entry 1 to 25, or -1
};

// Every key of the four groups of sections, in the order a save writes them.
QList<ini::Entry> PrintSettingsEntries(const PrintSettingsValues& v);
// Writes every key in one update of file; false when the file cannot be written.
bool SavePrintSettings(const PrintSettingsValues& v, const QString& file);

}  // namespace printing
