#include "SystemSettings.h"

#include "Mmain.h"
#include "Modini.h"
#include "ProgramFolder.h"

namespace refdata {

namespace {
const QString kSystem = QStringLiteral("system");
}

SystemSettings LoadSettings() {
    using foundation::ReadIni;
    const QString file = foundation::settingsFile();
    return {foundation::HospitalName, ReadIni(kSystem, QStringLiteral("machine"), QString(), file),
            ReadIni(kSystem, QStringLiteral("kz"), QString(), file) == QLatin1String("1")};
}

SettingsOutcome SaveSettings(const SystemSettings& s) {
    using foundation::WriteIni;
    if (s.hospitalName.isEmpty()) return SettingsOutcome::HospitalEmpty;
    if (s.machineName.isEmpty()) return SettingsOutcome::MachineEmpty;
    const QString file = foundation::settingsFile();
    const bool written = WriteIni(kSystem, QStringLiteral("hname"), s.hospitalName, file) &&
                         WriteIni(kSystem, QStringLiteral("machine"), s.machineName, file) &&
                         WriteIni(kSystem, QStringLiteral("kz"), s.fitEditor ? QStringLiteral("1") : QStringLiteral("0"),
                                  file);
    if (!written) return SettingsOutcome::WriteFailed;
    foundation::HospitalName = s.hospitalName;
    return SettingsOutcome::Saved;
}

}  // namespace refdata
