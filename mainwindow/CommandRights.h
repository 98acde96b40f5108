// The rights each command handler needs, checked by the handler itself as well as by
// the enabling of its menu items and buttons.
#pragma once

#include <array>
#include <vector>
#include <QString>

namespace mainwindow {

// The rights (0 to 7) the handler needs; argument is the form an "OpenForm" opens.
std::vector<int> rightsOfCommand(const QString& handler, const QString& argument = {});
// True when rights hold every right the handler needs.
bool commandRightsHeld(const QString& handler, const QString& argument, const std::array<bool, 8>& rights);

inline const QString kNoRightText = QStringLiteral("你没有此项操作的权限，操作取消");
// True when the logged-in user may run the handler; otherwise shows kNoRightText
// (information icon, title "提示") and returns false.
bool checkCommandRight(const QString& handler, const QString& argument = {});

}  // namespace mainwindow
