#include "SettingText.h"

#include "IniFile.h"

namespace ini {

namespace {
// Line breaks of every kind and the other control characters split or cut a stored line.
bool isControl(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029;
}
}  // namespace

bool storableText(const QString& text, int maxBytes) {
    for (QChar c : text)
        if (isControl(c)) return false;
    const QByteArray stored = toGbk(text);
    // A character the code page lacks is stored as '?' and does not read back as typed.
    return stored.size() <= maxBytes && fromGbk(stored) == text;
}

QValidator::State SettingTextValidator::validate(QString& input, int&) const {
    return storableText(input, maxBytes_) ? Acceptable : Invalid;
}

}  // namespace ini
