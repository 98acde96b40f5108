// Qt's PDF writer maps a glyph back to the first code point that uses it, so CJK fonts
// that share glyphs between radicals and ideographs make 人 read as the radical ⼈.
// This rewrites those entries of the PDF's ToUnicode maps to the ideographs.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace printers {

// Radical code points (U+2E80 to U+2FDF) and the unified ideograph drawn with the same glyph.
const QHash<uint, uint>& radicalIdeographs();

// The PDF bytes with every radical destination of a ToUnicode map replaced; same length.
QByteArray fixToUnicodeMaps(QByteArray pdf, const QHash<uint, uint>& map = radicalIdeographs());

// Rewrites the file in place; false when it cannot be read or written.
bool fixPdfTextMap(const QString& file);

}  // namespace printers
