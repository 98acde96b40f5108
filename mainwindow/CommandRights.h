// The one table of the rights each main-window command needs and the list it works
// in. The enabling of menu items and buttons and the handlers' own checks both read it.
#pragma once

#include <array>
#include <vector>
#include <QString>

namespace mainwindow {

// The list mode a command works in.
enum class ListGate { Any, Reports, Received };

struct CommandGate {
    std::vector<int> rights;  // rights 0 to 7, every one needed
    ListGate list = ListGate::Any;
};

// The gate of a handler; argument is the form an "OpenForm" opens. A handler the
// table does not name needs no right and works in both lists.
CommandGate gateOfCommand(const QString& handler, const QString& argument = {});
// The rights (0 to 7) the handler needs.
std::vector<int> rightsOfCommand(const QString& handler, const QString& argument = {});
// True when rights hold every right the handler needs.
bool commandRightsHeld(const QString& handler, const QString& argument, const std::array<bool, 8>& rights);

// True when the logged-in user may run the handler; otherwise shows the refusal of the
// first right missing (foundation::rightRefusalText) and returns false.
bool checkCommandRight(const QString& handler, const QString& argument = {});

}  // namespace mainwindow
