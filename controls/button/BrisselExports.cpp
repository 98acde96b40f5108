// Registration entry points and class object of the push-button library.
#include "Brissel.h"
#include "component/ComponentExports.h"

COMPONENT_LIBRARY("BrisselOCX.Brissel", "{5B3C2E8A-9D41-4F6B-A7C2-1E0D94B7F316}", new Brissel(parent),
                  Brissel::liveInstances() == 0)
