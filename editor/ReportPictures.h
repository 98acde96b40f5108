// Capturing the viewer's image into the report's picture slots.
#pragma once

#include <functional>
#include <QString>
#include <Qt>

namespace editor {

class ImageViewing;
class ReportSession;

// The picture source text of a viewer file: the part after the receive folder, with "\"
// separators and beginning with "\", when the file lies under it; the full path otherwise.
QString pictureSourceOf(const QString& viewerFile, const QString& dicomRoot);
// The file a source text names: receive folder + source when it begins with "\", else the source.
QString pictureSourcePath(const QString& source, const QString& dicomRoot);
// The file of a picture's source: for a source below the receive folder ("\" first), the file
// that the row of the image it names places (ferrolink::recordedImageFile), the row of the source's
// own place first; else pictureSourcePath, then another place of that image when that is missing.
QString pictureSourceFile(const QString& source, const QString& dicomRoot);

// Writes the view into the lowest free slot's picture file (F9, Addpic). editing: the form is in
// its editing state. Shows the refusals; returns the slot filled, or -1.
int capturePicture(ReportSession& session, bool editing, ImageViewing& viewing);

// Which picture's frame (ShapeSelR) is shown, and whether ButtnPicDel and ButtnPicDcm are enabled.
struct PictureSelection {
    int shown = -1;
    bool buttonsEnabled = false;
};

// A mouse press on picture `slot`: a free slot changes nothing; otherwise every frame is
// hidden, the left button shows this one and enables the buttons, the right button disables them.
void pressPicture(const ReportSession& session, PictureSelection& selection, int slot, Qt::MouseButton button);
// The click after the press: the slot's picture into the viewer when its file exists.
void showPicture(const ReportSession& session, int slot, ImageViewing& viewing);
// ButtnPicDcm: the DICOM image the selected picture was taken from, at its frame.
// switchView puts the form into its picture view first.
void reopenPictureSource(const ReportSession& session, const PictureSelection& selection, ImageViewing& viewing,
                         const std::function<void()>& switchView);
// ButtnPicDel: asks, then deletes the selected picture's file and empties its slot.
// Returns true when a picture was deleted.
bool deleteSelectedPicture(ReportSession& session, PictureSelection& selection, bool editing);

}  // namespace editor
