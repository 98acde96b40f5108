// Line breaks of stored texts. A text holds its breaks as the program that wrote it did:
// LF (our editor), CR LF (reports and templates of older programs) or a lone CR. Every
// place that shows or prints a stored text line by line splits it here.
#pragma once

#include <QString>
#include <QStringList>

namespace storedtext {

// The lines of text, split at every CR LF, LF and lone CR. A text ending in a break ends in an
// empty line; an empty text is one empty line.
QStringList lines(const QString& text);

// text with every line break as one LF, the form plain-text widgets and tool tips break at.
QString withLineFeeds(const QString& text);

}  // namespace storedtext
