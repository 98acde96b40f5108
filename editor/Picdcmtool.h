// The viewer's tool panel Picdcmtool (preset lists, tool buttons, source indicator) and the
// wiring of a study tree and file dialogs, shared by the editor and the image browser.
#pragma once

#include "ImageViewing.h"

class QTreeWidget;
class QWidget;

namespace editor {

// Builds Picdcmtool under parent, wired to viewing: dcmCombo1..4 start unselected showing
// their first entry, dcmbutn1..7 and buttnbz.
QWidget* buildPicdcmtool(ImageViewing& viewing, QWidget* parent);
// A click on a node of the tree goes to viewing.
void connectStudyTree(QTreeWidget* tree, ImageViewing& viewing);
// Open and save dialogs starting in the program folder; a cancel gives nullopt.
ImageViewing::FileChooser dialogFileChooser(QWidget* parent);

}  // namespace editor
