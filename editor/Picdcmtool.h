// The viewer's tool panel Picdcmtool (preset lists, tool buttons, source indicator) and the
// wiring of a study tree and file dialogs, shared by the editor and the image browser.
#pragma once

#include "ImageViewing.h"

class QTreeWidget;
class QWidget;

namespace editor {

// Builds Picdcmtool under parent, wired to viewing: the strip Shapebar with the frame buttons
// dcmbutn1 and dcmbutn2 and its line Linepicbar1, dcmCombo1..4 unselected showing their first
// entry, dcmbutn3..7 and buttnbz; in the colours of the skin.
QWidget* buildPicdcmtool(ImageViewing& viewing, QWidget* parent);
// The skin's colours on the tool panel: the strip, its line and the frame buttons' picture parts.
void applyPicdcmtoolSkin(QWidget* panel);
// Makes tree the study tree of viewing and shows its item names whole; a click on a node goes to viewing.
void connectStudyTree(QTreeWidget* tree, ImageViewing& viewing);
// Open and save dialogs starting in the program folder; a cancel gives nullopt.
ImageViewing::FileChooser dialogFileChooser(QWidget* parent);

}  // namespace editor
