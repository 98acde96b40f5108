/*
 * Replaces radical code points by ideographs in the character maps of a finished PDF.
 * fixPdfTextMap loads the file, fixToUnicodeMaps finds the map blocks in the raw bytes, patchBlock
 * picks out the destination tokens, and patchToken overwrites them from the table
 * radicalIdeographs builds once. Each replacement keeps its length, because a PDF records byte
 * offsets and stream lengths that any shift would break.
 */
#include "PdfTextMap.h"

#include <QFile>
#include <QFont>
#include <QRawFont>
#include <QVector>

namespace printers {

namespace {
constexpr uint kRadicalsFirst = 0x2E80;
constexpr uint kRadicalsLast = 0x2FDF;

QString codePoints(uint first, uint last) {
    QString s;
    for (uint c = first; c <= last; ++c) s.append(QChar(static_cast<char16_t>(c)));
    return s;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Replaces the four-digit hex token starting at i (after '<') when the map knows it.
void patchToken(QByteArray& pdf, qsizetype i, const QHash<uint, uint>& map) {
    // Only tokens of exactly four digits qualify; a longer destination, such as several characters
    // for one glyph, has no '>' here and stays as it is.
    if (i + 5 > pdf.size() || pdf[i + 4] != '>') return;
    for (int k = 0; k < 4; ++k)
        if (!isHex(pdf[i + k])) return;
    bool ok = false;
    const uint code = pdf.mid(i, 4).toUInt(&ok, 16);
    const auto it = map.constFind(code);
    if (!ok || it == map.constEnd()) return;
    // For U+2F08 mapped to U+4EBA, "2F08" becomes "4EBA"; padding to four digits keeps the length,
    // so map values must fit in four hex digits.
    const QByteArray to = QByteArray::number(*it, 16).toUpper().rightJustified(4, '0');
    for (int k = 0; k < 4; ++k) pdf[i + k] = to[k];
}

// Patches destinations in [from, to): in a bfchar block the second token of a line, in a
// bfrange block the third token of a line or every token of its array.
void patchBlock(QByteArray& pdf, qsizetype from, qsizetype to, bool range, const QHash<uint, uint>& map) {
    int token = 0;
    bool inArray = false;
    for (qsizetype i = from; i < to; ++i) {
        const char c = pdf[i];
        if (c == '\n' || c == '\r') {
            // An array may run over several lines, so a line break inside it does not start a new
            // entry.
            if (!inArray) token = 0;
        } else if (c == '[') {
            inArray = true;
        } else if (c == ']') {
            inArray = false;
        } else if (c == '<') {
            // Tokens count from 0: in "<0001> <0001> <2F08>" of a bfrange only the third is text.
            // The earlier ones are glyph codes and must stay, even when their number equals a
            // radical's.
            if (inArray || token == (range ? 2 : 1)) patchToken(pdf, i + 1, map);
            ++token;
        }
    }
}
}  // namespace

const QHash<uint, uint>& radicalIdeographs() {
    static const QHash<uint, uint> map = [] {
        QHash<uint, uint> m;
        const QRawFont raw = QRawFont::fromFont(QFont(QStringLiteral("Noto Serif CJK SC")));
        if (raw.isValid()) {
            const QString ideographs = codePoints(0x4E00, 0x9FFF);
            const QVector<quint32> ideographGlyphs = raw.glyphIndexesForString(ideographs);
            QHash<quint32, uint> byGlyph;
            // Position k stands for code point 0x4E00 + k, as each character here yields one
            // glyph. When ideographs share a glyph, the lowest code point is kept. Glyph 0 means
            // the font lacks the character; matching on it would tie unrelated characters
            // together.
            for (qsizetype k = 0; k < ideographGlyphs.size(); ++k)
                if (ideographGlyphs[k] != 0 && !byGlyph.contains(ideographGlyphs[k]))
                    byGlyph.insert(ideographGlyphs[k], 0x4E00 + static_cast<uint>(k));
            const QVector<quint32> radicalGlyphs = raw.glyphIndexesForString(codePoints(kRadicalsFirst, kRadicalsLast));
            for (qsizetype k = 0; k < radicalGlyphs.size(); ++k)
                if (const auto it = byGlyph.constFind(radicalGlyphs[k]); radicalGlyphs[k] != 0 && it != byGlyph.constEnd())
                    m.insert(kRadicalsFirst + static_cast<uint>(k), *it);
        }
        // Without the font, the Kangxi radicals' own compatibility forms.
        for (uint c = 0x2F00; c <= 0x2FD5; ++c) {
            const QString d = QChar(static_cast<char16_t>(c)).decomposition();
            // Fills gaps only, so a match found through the font takes precedence; unassigned code
            // points have an empty decomposition and drop out.
            if (!m.contains(c) && d.size() == 1) m.insert(c, d[0].unicode());
        }
        return m;
    }();
    return map;
}

QByteArray fixToUnicodeMaps(QByteArray pdf, const QHash<uint, uint>& map) {
    for (const bool range : {true, false}) {
        const QByteArray begin = range ? "beginbfrange" : "beginbfchar";
        const QByteArray end = range ? "endbfrange" : "endbfchar";
        qsizetype at = 0;
        while ((at = pdf.indexOf(begin, at)) >= 0) {
            const qsizetype stop = pdf.indexOf(end, at);
            // A block without its end keyword is left alone, since its extent is unknown.
            if (stop < 0) break;
            // Skip the keyword's own line.
            qsizetype from = at + begin.size();
            patchBlock(pdf, from, stop, range, map);
            at = stop;
        }
    }
    return pdf;
}

bool fixPdfTextMap(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray before = f.readAll();
    f.close();
    const QByteArray after = fixToUnicodeMaps(before);
    // With nothing to replace, the file is not opened for writing, so a read-only one still
    // succeeds.
    if (after == before) return true;
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(after) == after.size();
}

}  // namespace printers
