// Texts the settings file holds exactly: every character in code page 936, no line
// break or other control character, and a stored form the reader returns whole.
#pragma once

#include <QPointer>
#include <QString>
#include <QValidator>

class QLabel;
class QLineEdit;

namespace ini {

// The most bytes of a value's stored form that ReadIni returns.
constexpr int kReadBytes = 143;
// The most bytes of a value's stored form that the receiver reads. The workstation reads the
// receive folder (section "input", key "dir") with it too, so a folder the receiver takes is
// read whole by both programs.
constexpr int kReceiverReadBytes = 254;

// Why text, written and read back with at most maxBytes bytes, would not come back as typed,
// in words for the user; empty when it would.
QString refusalReason(const QString& text, int maxBytes = kReadBytes);
// Whether text, written and read back with at most maxBytes bytes, comes back as typed.
bool storableText(const QString& text, int maxBytes = kReadBytes);

// Refuses, as it is typed or pasted, any input that storableText refuses. Line breaks that end
// a paste (a spreadsheet cell copied) are dropped and the rest is judged. When the validator's
// parent is a QLineEdit, the reason for a refusal is shown next to that field, where it covers
// no other field of the form (below the field when that is free), until its text changes, it
// loses the focus or its window moves.
class SettingTextValidator : public QValidator {
public:
    explicit SettingTextValidator(QObject* parent = nullptr, int maxBytes = kReadBytes);
    State validate(QString& input, int& pos) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRefusal(QLineEdit* field);
    void hideRefusal();

    int maxBytes_;
    QPointer<QLabel> tip_;
};

}  // namespace ini
