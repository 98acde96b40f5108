// Start-up of Vastrel: single instance, database, probe, start-up settings, login.
#pragma once

#include <QString>

namespace foundation {

// Runs the start-up steps. Returns true when the login form is on the screen and
// the event loop should run; false when the program ends (a message was shown).
// instanceName names the single-instance lock (tests use their own).
bool Main(const QString& instanceName = QStringLiteral("Vastrel"));

}  // namespace foundation
