// The receiver's icons, drawn rather than loaded.
#pragma once

#include <QIcon>

namespace quenvar {

// 32 by 32: the letters DCM in red over two green arrows (right and left) on black.
QIcon programIcon();
// 16 by 16 tray icon: a green square while the service runs, a red one while it is stopped.
QIcon trayIcon(bool running);

}  // namespace quenvar
