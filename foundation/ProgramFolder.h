// The program folder: where data.mdb, options.ini, img/ and the help file live.
#pragma once

#include <QString>

namespace foundation {

// The folder of the running program's executable, unless a test set another.
QString programFolder();
void setProgramFolder(const QString& folder);
// programFolder() + "/" + name.
QString programFile(const QString& name);
// The settings file options.ini in the program folder.
QString settingsFile();

}  // namespace foundation
