// Registration entry points and class object of the text-box library.
#include "Ctltext.h"
#include "component/ComponentExports.h"

COMPONENT_LIBRARY("QZtextS.Ctltext", "{3F6B2C81-5D4A-4E97-A1C3-7B2E9D05F468}", new tessarin::Ctltext(parent),
                  tessarin::Ctltext::liveInstances() == 0)
