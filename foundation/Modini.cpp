/*
 * Passes single settings to and from the ini library; an empty stored value reads like a missing
 * one, so both give the caller's def.
 */
#include "Modini.h"

#include "ini/IniFile.h"
#include "ini/SettingText.h"

namespace foundation {

QString ReadIni(const QString& section, const QString& key, const QString& def, const QString& file) {
    const QString v = ini::readValue(file, section, key, ini::kReadBytes);
    return v.isEmpty() ? def : v;
}

bool WriteIni(const QString& section, const QString& key, const QString& value, const QString& file) {
    return ini::writeValue(file, section, key, value);
}

}  // namespace foundation
