// Registration entry points and class object of the scroll-bar library.
#include "component/ComponentExports.h"
#include "ucDrumlane.h"

COMPONENT_LIBRARY("Drumlane.ucDrumlane", "{9E27C4B1-3F6A-4D85-B0E2-7A1C58D3F942}", new ucDrumlane(parent),
                  ucDrumlane::liveInstances() == 0)
