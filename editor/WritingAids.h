// The editor's writing aids without widgets: the term lookup behind the word
// suggestions and its label layout, the insertion rules of a suggestion and of a phrase
// (symbols, common descriptions), the symbol buttons' layout and the scrolling step.
#pragma once

#include <optional>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

namespace editor {

// ---- word suggestions ----

// The statement that looks up the terms for a narrative field's text with the caret at
// `caret`; nullopt when no lookup runs (empty text or caret at the start).
struct TermQuery {
    QString sql;
    QVariantList params;
};
std::optional<TermQuery> termQuery(const QString& fieldName, const QString& text, int caret);

// The terms the query finds, in its order; nullopt when it finds none or fails.
std::optional<QStringList> lookupTerms(const TermQuery& query);

// The label pool after a lookup of n terms: grown to n rounded up to 50, never lowered.
int grownPoolSize(int poolSize, int n);

// Flow layout of the labels in twips: each label's caption width and height, the line
// height of "#" and the panel width. Returns each label's position and the panel height.
struct SuggestionLayout {
    QVector<QPoint> positions;
    int height = 0;
};
SuggestionLayout layoutSuggestions(const QVector<int>& widths, const QVector<int>& heights, int hashHeight,
                                   int panelWidth);

// The suggestion panel's top after a scroll step (250 twips).
int scrolledDown(int top, int height);
int scrolledUp(int top);

// ---- insertion ----

// A text field as the insertion sees it: text, selection start (the caret) and length.
struct FieldText {
    QString text;
    int caret = 0;
    int selection = 0;
    bool operator==(const FieldText&) const = default;
};

// A suggestion clicked: replaces the search character before the caret (when the last
// edit was typing) and the selection; at the start it goes in front of the whole text.
FieldText insertSuggestion(const FieldText& field, const QString& word, bool wordInserted);

// InsertPhrase: the phrase replaces the selection at the caret; at the start it goes in
// front of the whole text. The caret ends after the phrase, with no selection.
FieldText insertPhrase(const FieldText& field, const QString& phrase);

// ---- symbol buttons ----

// Symbol buttons per row: the width the side panel has (1024 pixels with fitToScreen 0,
// the screen's otherwise), less the two outer columns, divided by a button and its gap.
// Returns 0 for another fitToScreen value.
int symbolsPerRow(int fitToScreen, int screenWidthPx, int picdataWidth, int pictureColumnWidth, int buttonWidth);

// Positions (twips) of `count` symbol buttons in rows of perRow, margins and gaps of 30.
QVector<QPoint> symbolPositions(int count, int perRow, int buttonWidth, int buttonHeight);

// The symbols of the term library (rows of kind 'V', by id); nullopt on a failure,
// an empty list when there are none.
std::optional<QStringList> loadSymbols();

}  // namespace editor
