// What a settings text field takes: characters outside code page 936, line breaks and texts
// longer than the reader returns are refused as typed or pasted; the rest reads back as typed.
#pragma once

#include <ostream>
#include <vector>

#include <QString>
#include <QWidget>

#include "TestSupport.h"

namespace testsupport {

struct SettingInput {
    const char* name;
    QString text;
    bool pasted;  // else typed key by key
    QString want;  // what the field holds afterwards; null: unchanged
};
inline void PrintTo(const SettingInput& c, std::ostream* os) { *os << c.name; }

// The inputs for a field whose value is read back with at most maxBytes bytes.
inline std::vector<SettingInput> settingInputs(int maxBytes) {
    const QChar yi(0x533B);  // 医, two bytes stored
    const QString fits(maxBytes / 2, yi);
    const QString good = QStringLiteral("北京市第一人民医院 DSA-2");
    return {
        {"pastedKorean", QStringLiteral("서울병원"), true, {}},
        {"pastedEmoji", QStringLiteral("医院") + QString::fromUtf8("\xF0\x9F\x8F\xA5"), true, {}},
        {"pastedLatinOutsideTheCodePage", QString::fromUtf8("\xC3\x85sa"), true, {}},
        {"pastedLineFeed", QStringLiteral("第一行\n[system]"), true, {}},
        {"pastedCarriageReturnLineFeed", QStringLiteral("第一行\r\n第二行"), true, {}},
        {"pastedOverLong", fits + yi, true, {}},
        {"typedOverLong", fits + yi + yi, false, fits},
        {"pastedAtTheLimit", fits, true, fits},
        {"typed", good, false, good},
        {"pasted", good, true, good},
    };
}

// Selects the text of field e and types or pastes input over it; returns what e should hold then.
template <typename Field>
QString enterSettingInput(Field* e, const SettingInput& input) {
    const QString before = e->text();
    e->setFocus();
    e->selectAll();
    if (input.pasted) pasteText(e, input.text);
    else typeKeys(e, input.text);
    return input.want.isNull() ? before : input.want;
}

}  // namespace testsupport
