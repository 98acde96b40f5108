// Reading and writing one value of the settings file.
#pragma once

#include <QString>

namespace foundation {

// The value of key in section of file; def when the file, section or key is
// missing or the value is empty. At most 143 bytes of the stored value are returned.
QString ReadIni(const QString& section, const QString& key, const QString& def, const QString& file);
// Stores value, creating file, section or key as needed. False when the file
// cannot be written (callers that ignore it keep the platform's silence).
bool WriteIni(const QString& section, const QString& key, const QString& value, const QString& file);

}  // namespace foundation
