// The three values of section "system" that the system settings dialog edits, and
// the checked save that changes the hospital name in memory only after the file took it.
#pragma once

#include <QString>
#include <QValidator>

namespace refdata {

struct SystemSettings {
    QString hospitalName;  // hname
    QString machineName;   // machine
    bool fitEditor = false;  // kz "1"
};

// The hospital name in memory, the machine name and the layout flag from the file.
SystemSettings LoadSettings();

enum class SettingsOutcome { Saved, HospitalEmpty, MachineEmpty, WriteFailed };
// Writes hname, machine and kz; HospitalName takes the new name only when every write succeeded.
SettingsOutcome SaveSettings(const SystemSettings& settings);

// The most bytes of a value's stored (code page 936) form that reading it back returns.
constexpr int kSettingBytes = 143;
// Refuses an input whose stored form would be longer than kSettingBytes, so the
// value is never cut when it is read back.
class SettingLengthValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

}  // namespace refdata
