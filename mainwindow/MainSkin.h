// The main window's look: its own menu and toolbar icons, the menu-bar colours and the
// chrome of its toolbar, list console and status bar.
#pragma once

#include <QImage>
#include <QString>
#include <QVariantList>

class QObject;
class QWidget;

namespace drawpanel {
class DrawPanel;
}

namespace mainwindow {

// The captions that carry a menu icon, in the order of the image list.
const QStringList& iconCaptions();
// The icon of a command by its caption, drawn at size x size; a null image for none.
QImage commandIcon(const QString& caption, int size);
// The image list for the menu-bar control: one {"Tag", "Image"} map per icon caption.
QVariantList menuImageList();

// The menu-bar control's colours from the palette; they take effect at its next Convert.
void applyMenuBarColors(QObject* corvella);

// Pictool: the rule along its top edge (it sits under the menu bar).
void drawToolbarRule(drawpanel::DrawPanel& pictool);
// Picgl: white, the band "列表控制台", the rule at row 200 and the side edges.
void drawListConsole(drawpanel::DrawPanel& picgl);
// Picgl resized: its side edges to the new height, the line Picglline on its last row.
void fitListConsole(drawpanel::DrawPanel& picgl, QWidget* picglline);

// A line control (a one-pixel widget) in FrameColor.
void setLineColor(QWidget* line);

// The skin item of a skin number: 金属 1, 海洋 2, 秋实 3; empty for any other.
QString skinItemName(int skin);

}  // namespace mainwindow
