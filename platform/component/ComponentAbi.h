// The binary interface between a component library and its hosts.
// A library exports the four registration entry points below with C linkage;
// DllGetClassObject hands out a ComponentFactory for a class id.
#pragma once

#include <QObject>
#include <QWidget>

namespace component {

// Status values of the entry points (the automation convention: 0 is success).
constexpr long S_OK = 0;
constexpr long S_FALSE = 1;
constexpr long E_FAIL = -2147467259;          // 0x80004005
constexpr long CLASS_E_CLASSNOTAVAILABLE = -2147221231;  // 0x80040111

// The class object of one control class.
class ComponentFactory {
public:
    virtual ~ComponentFactory() = default;
    // A new instance; a control class returns a QWidget child of parent.
    virtual QObject* createInstance(QWidget* parent) = 0;
};

// What a library registers: one entry per class it serves.
struct ClassEntry {
    const char* progId;
    const char* clsid;
};

}  // namespace component

extern "C" {
using DllRegisterServerFn = long (*)();
using DllUnregisterServerFn = long (*)();
using DllGetClassObjectFn = long (*)(const char* clsid, void** factory);
using DllCanUnloadNowFn = long (*)();
}
