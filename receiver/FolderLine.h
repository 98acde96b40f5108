// A line of words that names the receive folder: whole in the list, and in a status-bar pane with
// the folder shortened in its middle, so that the words around it (what brings receiving back)
// stay readable.
#pragma once

#include <functional>

#include <QLabel>
#include <QString>
#include <QStringList>

class QFontMetrics;

class FolderLine {
public:
    FolderLine() = default;
    // A line that names no folder.
    explicit FolderLine(const QString& text);
    // The line words(folder) gives. words is called here only, once with the folder and once with
    // a stand-in that marks the folder's places.
    FolderLine(const std::function<QString(const QString& folder)>& words, const QString& folder);

    // The same line after lead (the time), which it leaves out where it has no room for it.
    FolderLine withLead(const QString& lead) const;
    QString whole() const;
    bool isEmpty() const { return whole().isEmpty(); }
    // The line within width pixels of fm: the folder shortened in its middle as far as needed, then
    // without its lead; only when its words do not fit even so, the line cut at its start, so that
    // its end (what brings receiving back) stays.
    QString fitted(const QFontMetrics& fm, int width) const;

private:
    // words_ joined by folder shortened in its middle within width; empty when even "…" is too wide.
    QString withFolderIn(const QFontMetrics& fm, int width, const QString& lead) const;

    QString lead_;
    QStringList words_;  // the words between the folder's places
    QString folder_;
};

// A status-bar pane showing a FolderLine in the room the bar gives it, the whole line as its tip.
class FolderLineLabel : public QLabel {
public:
    explicit FolderLineLabel(QWidget* parent = nullptr);
    void setLine(const FolderLine& line);
    const FolderLine& line() const { return line_; }
    // It takes what room there is, whatever the line's length.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    FolderLine line_;
};
