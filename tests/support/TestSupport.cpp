#include "TestSupport.h"

namespace testsupport {

QString programDir() { return QStringLiteral(PROGRAM_DIR); }
QString registryFile() { return programDir() + QStringLiteral("/components.reg"); }

TempDir::TempDir() { dir_.setAutoRemove(true); }

}  // namespace testsupport
