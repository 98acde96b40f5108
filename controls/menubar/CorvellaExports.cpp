// Registration entry points and class object of the menu-bar library.
#include "Cqzmenu.h"
#include "component/ComponentExports.h"
#include "ucCorvella.h"

// The library stays while a control lives or the menu engine of this thread runs.
COMPONENT_LIBRARY("Corvella.ucCorvella", "{3E9A61D4-7C25-4B8F-9D03-A6F1C2E84B57}", new ucCorvella(parent),
                  ucCorvella::liveInstances() == 0 && !corvella::Cqzmenu::threadEngine())
