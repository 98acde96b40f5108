// The three values of section "system" that the system settings dialog edits, and
// the checked save that changes the hospital name in memory only after the file took it.
#pragma once

#include <QString>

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

}  // namespace refdata
