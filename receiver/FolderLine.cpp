/*
 * Fits a message that names a folder into a pixel width, shortening the folder before the words.
 * The words are kept as the pieces between the folder's places, so a folder of any length can be
 * joined back in. The label keeps the whole line and fits it again whenever it is set or resized.
 */
#include "FolderLine.h"

#include <algorithm>

#include <QFontMetrics>

namespace {
// Stands in for the folder while the words are split at its places; no text of ours holds it.
const QChar kFolderPlace(0xE000);
const QString kEllipsis(QChar(0x2026));
}  // namespace

FolderLine::FolderLine(const QString& text) : words_{text} {}

// The words are built once around the placeholder: "A", folder, "B" becomes the pieces "A" and
// "B".
FolderLine::FolderLine(const std::function<QString(const QString& folder)>& words, const QString& folder)
    : words_(words(kFolderPlace).split(kFolderPlace)), folder_(folder) {}

FolderLine FolderLine::withLead(const QString& lead) const {
    FolderLine line = *this;
    line.lead_ = lead + lead_;
    return line;
}

QString FolderLine::whole() const { return lead_ + words_.join(folder_); }

QString FolderLine::fitted(const QFontMetrics& fm, int width) const {
    const QString all = whole();
    if (fm.horizontalAdvance(all) <= width) return all;
    // First with the lead, then without it; if neither leaves room for a folder, the words are cut
    // from the left, which keeps their end.
    for (const QString& lead : {lead_, QString()}) {
        const QString line = withFolderIn(fm, width, lead);
        if (!line.isEmpty()) return line;
    }
    return fm.elidedText(words_.join(words_.size() > 1 ? kEllipsis : folder_), Qt::ElideLeft, width);
}

QString FolderLine::withFolderIn(const QFontMetrics& fm, int width, const QString& lead) const {
    const QString words = lead + words_.join(QString());
    const int places = static_cast<int>(words_.size()) - 1;
    if (places < 1) return fm.horizontalAdvance(words) <= width ? words : QString();
    // Each place of the folder gets an equal share of the room the words leave.
    for (int room = (width - fm.horizontalAdvance(words)) / places; room > 0;
         room -= std::max(1, fm.averageCharWidth())) {
        QString folder = fm.elidedText(folder_, Qt::ElideMiddle, room);
        if (folder.isEmpty()) folder = kEllipsis;
        const QString line = lead + words_.join(folder);
        if (fm.horizontalAdvance(line) <= width) return line;
    }
    return QString();
}

FolderLineLabel::FolderLineLabel(QWidget* parent) : QLabel(parent) {
    // Together with the zero width hints this keeps a long text from widening the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void FolderLineLabel::setLine(const FolderLine& line) {
    line_ = line;
    fit();
}

QSize FolderLineLabel::sizeHint() const { return {0, QLabel::sizeHint().height()}; }

QSize FolderLineLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void FolderLineLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void FolderLineLabel::fit() {
    setText(line_.fitted(fontMetrics(), contentsRect().width()));
    setToolTip(line_.whole());
}
