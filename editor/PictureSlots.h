// The four report picture slots: their files under img/ and the process-wide flags.
#pragma once

#include <array>
#include <optional>
#include <QByteArray>
#include <QString>

namespace editor {

// true: the slot's picture file belongs to the report being edited (Save stores it).
extern std::array<bool, 4> PictureSlotFlags;

void clearPictureSlotFlags();
// programFolder()/img
QString pictureFolder();
// programFolder()/img/image1.jpg .. image4.jpg for slot 0..3.
QString pictureFile(int slot);

// Creates img/ when missing; deletes each picture file that exists and clears its flag.
void ResetImageFolder();
// The slot's file as bytes; nullopt when it is missing, unreadable or empty.
std::optional<QByteArray> readPictureFile(int slot);
// Writes bytes as the slot's file; false when the file cannot be written.
bool writePictureFile(int slot, const QByteArray& bytes);

}  // namespace editor
