/*
 * Builds paths under one base folder, the override if set, else the executable's. It is looked up
 * at each call, so a changed override also moves settingsFile().
 */
#include "ProgramFolder.h"

#include <QCoreApplication>

namespace foundation {

namespace {
QString& overrideFolder() {
    static QString f;
    return f;
}
}  // namespace

QString programFolder() {
    if (!overrideFolder().isEmpty()) return overrideFolder();
    return QCoreApplication::applicationDirPath();
}

void setProgramFolder(const QString& folder) { overrideFolder() = folder; }

QString programFile(const QString& name) { return programFolder() + QLatin1Char('/') + name; }

QString settingsFile() { return programFile(QStringLiteral("options.ini")); }

}  // namespace foundation
