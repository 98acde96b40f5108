// Registration entry points and class objects of the push-button library: the button and its property page.
#include "Brissel.h"
#include "PropertyPagebotton.h"
#include "component/ComponentExports.h"

namespace {
component::ServedClass kServed[] = {
    {"BrisselOCX.Brissel", "{5B3C2E8A-9D41-4F6B-A7C2-1E0D94B7F316}",
     [](QWidget* parent) -> QObject* { return new Brissel(parent); }},
    {"BrisselOCX.PropertyPagebotton", "{5B3C2E8A-9D41-4F6B-A7C2-1E0D94B7F317}",
     [](QWidget* parent) -> QObject* { return new PropertyPagebotton(parent); }},
};
}  // namespace

COMPONENT_LIBRARY_SERVING(kServed, Brissel::liveInstances() == 0 && PropertyPagebotton::liveInstances() == 0)
