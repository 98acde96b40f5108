#include "WritingAids.h"

#include <algorithm>

#include "EditorLayout.h"
#include "ModADOconnect.h"

namespace editor {

namespace {
constexpr int kPoolStep = 50;
constexpr int kLabelGap = 120;
constexpr int kRowGap = 30;
constexpr int kScrollStep = 250;
constexpr int kSymbolGap = 30;

// The names (second column) of a query's rows; nullopt on failure, empty for no rows.
std::optional<QStringList> names(const foundation::StatusCollection& s) {
    if (s.errorNumber() == foundation::StatusCollection::kNoRows) return QStringList{};
    if (!s.ok()) return std::nullopt;
    QStringList out;
    const auto rows = s.data();
    for (int i = 0; i < rows->RecordCount(); ++i) out << rows->text(i, 1);
    return out;
}
}  // namespace

std::optional<TermQuery> termQuery(const QString& fieldName, const QString& text, int caret) {
    if (text.isEmpty() || caret <= 0 || caret > text.size()) return std::nullopt;
    if (fieldName == QLatin1String("Text14") && text == QLatin1String(" "))
        return TermQuery{QStringLiteral("select * from zymc where name like '%建议%' or fl like '%建议%'"), {}};
    // The character before the caret; a character outside the basic plane is both its halves.
    int from = caret - 1;
    if (from > 0 && text.at(from).isLowSurrogate() && text.at(from - 1).isHighSurrogate()) --from;
    const QString key = text.mid(from, caret - from);
    return TermQuery{QStringLiteral("select * from zymc where name like ?1 or fl like ?1 order by id"),
                     {QStringLiteral("%") + key + QStringLiteral("%")}};
}

std::optional<QStringList> lookupTerms(const TermQuery& query) {
    auto found = names(foundation::QueryRecords(query.sql, query.params));
    if (found && found->isEmpty()) return std::nullopt;
    return found;
}

int grownPoolSize(int poolSize, int n) {
    const int wanted = (n + kPoolStep - 1) / kPoolStep * kPoolStep;
    return std::max(poolSize, wanted);
}

SuggestionLayout layoutSuggestions(const QVector<int>& widths, const QVector<int>& heights, int hashHeight,
                                   int panelWidth) {
    SuggestionLayout l;
    const int n = static_cast<int>(widths.size());
    int x = 0, y = kRowGap;
    l.height = hashHeight + kRowGap;
    for (int k = 0; k < n; ++k) {
        l.positions.append(QPoint(x, y));
        const int w = widths[k];
        const int next = k + 1 < n ? widths[k + 1] : 0;
        if (x + w + kLabelGap <= panelWidth) {
            x += w + kLabelGap;
            if (x + next + kLabelGap <= panelWidth) continue;
        }
        // End of the row (a caption wider than the panel alone runs past its edge).
        y += heights.value(k, hashHeight) + kRowGap;
        l.height = y + hashHeight;
        x = 0;
    }
    return l;
}

int scrolledDown(int top, int height) { return -top < height ? top - kScrollStep : top; }
int scrolledUp(int top) { return -top >= kScrollStep ? top + kScrollStep : top; }

namespace {
// The text with `count` characters from `from` replaced by `insert`.
FieldText replaced(const FieldText& f, int from, int count, const QString& insert) {
    const int tail = std::max(0, static_cast<int>(f.text.size()) - from - count);
    return {f.text.left(from) + insert + f.text.right(tail), from + static_cast<int>(insert.size()), 0};
}
}  // namespace

FieldText insertSuggestion(const FieldText& field, const QString& word, bool wordInserted) {
    const int p = std::clamp(field.caret, 0, static_cast<int>(field.text.size()));
    if (p == 0) return {word + field.text, static_cast<int>(word.size()), 0};
    const int m = std::max(0, field.selection);
    if (!wordInserted) return replaced(field, p - 1, m + 1, word);
    return replaced(field, p, m, word);
}

FieldText insertPhrase(const FieldText& field, const QString& phrase) {
    const int p = std::clamp(field.caret, 0, static_cast<int>(field.text.size()));
    if (p == 0) return {phrase + field.text, static_cast<int>(phrase.size()), 0};
    return replaced(field, p, std::max(0, field.selection), phrase);
}

int symbolsPerRow(int fitToScreen, int screenWidthPx, int picdataWidth, int pictureColumnWidth, int buttonWidth) {
    int width = 0;
    if (fitToScreen == 0)
        width = layout::tw(1024);
    else if (fitToScreen == 1)
        width = layout::tw(screenWidthPx);
    else
        return 0;
    return (width - picdataWidth - pictureColumnWidth - 230) / (buttonWidth + kSymbolGap);
}

QVector<QPoint> symbolPositions(int count, int perRow, int buttonWidth, int buttonHeight) {
    QVector<QPoint> out;
    perRow = std::max(1, perRow);  // at least one button per row on any screen
    int x = kSymbolGap, y = kSymbolGap;
    for (int i = 1; i <= count; ++i) {
        out.append(QPoint(x, y));
        if (i % perRow != 0) {
            x += buttonWidth + kSymbolGap;
        } else {
            y += buttonHeight + kSymbolGap;
            x = kSymbolGap;
        }
    }
    return out;
}

std::optional<QStringList> loadSymbols() {
    return names(foundation::QueryRecords(QStringLiteral("select * from zymc where fl = 'V' order by id")));
}

}  // namespace editor
