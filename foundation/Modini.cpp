#include "Modini.h"

#include "ini/IniFile.h"

namespace foundation {

QString ReadIni(const QString& section, const QString& key, const QString& def, const QString& file) {
    const QString v = ini::readValue(file, section, key, 143);
    return v.isEmpty() ? def : v;
}

bool WriteIni(const QString& section, const QString& key, const QString& value, const QString& file) {
    return ini::writeValue(file, section, key, value);
}

}  // namespace foundation
