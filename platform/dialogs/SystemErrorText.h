// The user's words (Chinese) for a system error number (errno).
#pragma once

#include <QString>

namespace dialogs {

// A short Chinese reason for error, e.g. "没有写入权限" for EACCES; for a number without words of
// its own, "系统错误 N". Never empty.
QString systemErrorText(int error);

}  // namespace dialogs
