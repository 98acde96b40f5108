// Registration entry points and class objects of the menu-bar library: the control and its property page.
#include "Cqzmenu.h"
#include "PropertyPagemenu.h"
#include "component/ComponentExports.h"
#include "ucCorvella.h"

namespace {
component::ServedClass kServed[] = {
    {"Corvella.ucCorvella", "{3E9A61D4-7C25-4B8F-9D03-A6F1C2E84B57}",
     [](QWidget* parent) -> QObject* { return new ucCorvella(parent); }},
    {"Corvella.PropertyPagemenu", "{3E9A61D4-7C25-4B8F-9D03-A6F1C2E84B58}",
     [](QWidget* parent) -> QObject* { return new PropertyPagemenu(parent); }},
};
}  // namespace

// The library stays while a control or a page lives or the menu engine of this thread runs.
COMPONENT_LIBRARY_SERVING(kServed, ucCorvella::liveInstances() == 0 && PropertyPagemenu::liveInstances() == 0 &&
                                       !corvella::Cqzmenu::threadEngine())
