// Texts the settings file holds exactly: every character in code page 936, no line
// break or other control character, and a stored form the reader returns whole.
#pragma once

#include <QString>
#include <QValidator>

namespace ini {

// The most bytes of a value's stored form that ReadIni returns.
constexpr int kReadBytes = 143;

// Whether text, written and read back with at most maxBytes bytes, comes back as typed.
bool storableText(const QString& text, int maxBytes = kReadBytes);

// Refuses, as it is typed or pasted, any input that storableText refuses.
class SettingTextValidator : public QValidator {
public:
    explicit SettingTextValidator(QObject* parent = nullptr, int maxBytes = kReadBytes)
        : QValidator(parent), maxBytes_(maxBytes) {}
    State validate(QString& input, int& pos) const override;

private:
    int maxBytes_;
};

}  // namespace ini
