// A DICOM person name as a person reads it.
#pragma once

#include <QString>

namespace dicomviewer {

// A received DICOM person name ("Wang^XiaoDong=王^小东=") as a person reads it: the
// ideographic group with its components joined ("王小东"), else the alphabetic group with
// its components separated by a blank ("Wang XiaoDong"), else the phonetic group so.
QString personName(const QString& dicomName);

}  // namespace dicomviewer
