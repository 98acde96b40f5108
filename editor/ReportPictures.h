// Capturing the viewer's image into the report's picture slots.
#pragma once

#include <QString>

namespace editor {

class ImageViewing;
class ReportSession;

// The picture source text of a viewer file: the part after the receive folder, with "\"
// separators and beginning with "\", when the file lies under it; the full path otherwise.
QString pictureSourceOf(const QString& viewerFile, const QString& dicomRoot);
// The file a source text names: receive folder + source when it begins with "\", else the source.
QString pictureSourcePath(const QString& source, const QString& dicomRoot);

// Writes the view into the lowest free slot's picture file (F9, Addpic). editing: the form is in
// its editing state. Shows the refusals; returns the slot filled, or -1.
int capturePicture(ReportSession& session, bool editing, ImageViewing& viewing);

}  // namespace editor
