// The main window's menus, pop-up menus and toolbar buttons, the handler each
// one runs, and which of them the list mode and the user's rights allow.
#pragma once

#include <array>
#include <span>
#include <QString>

namespace mainwindow {

struct MenuDef {
    const char* name;
    const char* caption;
    bool popup;  // only opened over the grid, never on the bar
};

// A menu item; name nullptr is a separator. menu names its menu (or the submenu
// item it belongs to); argument goes to the handler (SetSkin's number, the form opened).
struct MenuItemDef {
    const char* menu;
    const char* name;
    const char* caption;
    const char* shortcut;
    const char* handler;
    const char* argument;
};

struct ButtonDef {
    const char* name;
    const char* caption;
    const char* handler;
};

std::span<const MenuDef> mainMenus();
std::span<const MenuItemDef> mainMenuItems();
std::span<const ButtonDef> toolbarButtons();
std::span<const ButtonDef> listButtons();

// Every handler the items and buttons run.
std::span<const char* const> commandHandlers();
// True when the handler's work can be done in this build (its target exists); argument
// is the form an "OpenForm" opens.
bool handlerAvailable(const QString& handler, const QString& argument = {});

// Whether the list mode (1 or 2) and the rights allow the control (menu item or
// button), as the window applies them when it loads.
bool commandAllowed(const QString& control, int listMode, const std::array<bool, 8>& rights);
// The controls a list switch enables or disables again (the report and image groups).
bool switchedByListMode(const QString& control);

}  // namespace mainwindow
