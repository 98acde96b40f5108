// What every form of the reference data shares: what the main window hands over
// (the grid skin), the push buttons, the list grids, twips and background colours.
#pragma once

#include <functional>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>

class QObject;
class QWidget;

namespace grid {
class FlexGrid;
}

namespace refdata {

struct ColumnSpec {
    QString header;
    int width;      // twips
    int alignment;  // Qt::Alignment of the body cells; headers are centred
};

// What the main window gives a form it opens.
struct FormContext {
    QObject* sharedSkin = nullptr;  // SharedSkinForm, or nullptr
};

// A Brissel push button (an empty place holder when the library is missing).
QWidget* makeButton(QWidget* parent, const QString& name, const QString& caption, const QString& key = {},
                    const QString& tip = {});
// Pixels of a length in twips.
int tw(int twips);
// The font of the forms' labels and fields: 宋体 10.5 point.
QFont fieldFont();
void setBackground(QWidget* w, const QColor& c);
// Runs handler on the button's Click event.
void onClick(QWidget* button, QObject* context, std::function<void()> handler);

// A toolbar button of the list forms; tip empty: the caption with its key in brackets.
struct ToolButton {
    const char* name;
    const char* caption;
    const char* key;
    const char* tip;
    const char* icon;  // the command whose picture the button shows
    int left;          // twips
};
// The buttons in table order, each 870 twips square at top 60 with its picture above the caption.
QVector<QWidget*> makeToolbar(QWidget* pictool, const QVector<ToolButton>& buttons);

// A list grid: no fixed column, whole rows selected, the header row BandHeight high, the columns.
void setupListGrid(grid::FlexGrid& g, const QVector<ColumnSpec>& columns);
// Shows rows (grid rows 1..n) in the grid, writing only cells that differ and removing a row
// that went away where it stood; marks the list filled or empty and selects row whole.
void showList(grid::FlexGrid& g, const QVector<QStringList>& rows, bool filled, int row);
// Mouse released after a drag over several rows: the row released on becomes current, selected whole.
void extendRowSelection(grid::FlexGrid& g);

}  // namespace refdata
