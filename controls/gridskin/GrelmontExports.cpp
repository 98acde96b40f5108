// Registration entry points and class object of the grid-skin library.
#include "SkinForm.h"
#include "component/ComponentExports.h"

// The library stays while a SkinForm lives or a grid of this thread is hooked.
COMPONENT_LIBRARY("Grelmont.SkinForm", "{8C2D4E17-6A3B-4F90-B5D1-2E7C9A04F6B3}", new grelmont::SkinForm(parent),
                  grelmont::SkinForm::liveInstances() == 0 && grelmont::SkinForm::hookedForms() == 0)
