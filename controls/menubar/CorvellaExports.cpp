// Registration entry points and class object of the menu-bar library.
#include <QString>

#include "Cqzmenu.h"
#include "component/ComponentAbi.h"
#include "component/ComponentRegistry.h"
#include "ucCorvella.h"

#define CORVELLA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr char kClsid[] = "{3E9A61D4-7C25-4B8F-9D03-A6F1C2E84B57}";
const component::ClassEntry kClasses[] = {{"Corvella.ucCorvella", kClsid}};

class CorvellaFactory : public component::ComponentFactory {
public:
    QObject* createInstance(QWidget* parent) override { return new ucCorvella(parent); }
};
}  // namespace

CORVELLA_EXPORT long DllRegisterServer();

CORVELLA_EXPORT long DllRegisterServer() {
    try {
        return component::registerClasses(reinterpret_cast<const void*>(&DllRegisterServer), kClasses, 1);
    } catch (...) {
        return component::E_FAIL;
    }
}

CORVELLA_EXPORT long DllUnregisterServer() {
    try {
        return component::unregisterClasses(reinterpret_cast<const void*>(&DllRegisterServer), kClasses, 1);
    } catch (...) {
        return component::E_FAIL;
    }
}

CORVELLA_EXPORT long DllGetClassObject(const char* clsid, void** factory) {
    try {
        if (!factory) return component::E_FAIL;
        *factory = nullptr;
        if (!clsid || QString::fromLatin1(clsid).compare(QLatin1String(kClsid), Qt::CaseInsensitive) != 0)
            return component::CLASS_E_CLASSNOTAVAILABLE;
        static CorvellaFactory instance;
        *factory = static_cast<component::ComponentFactory*>(&instance);
        return component::S_OK;
    } catch (...) {
        return component::E_FAIL;
    }
}

CORVELLA_EXPORT long DllCanUnloadNow() {
    return ucCorvella::liveInstances() == 0 && !corvella::Cqzmenu::threadEngine() ? component::S_OK
                                                                                  : component::S_FALSE;
}
