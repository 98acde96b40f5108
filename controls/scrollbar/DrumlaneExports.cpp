// Registration entry points and class object of the scroll-bar library.
#include <QString>

#include "component/ComponentAbi.h"
#include "component/ComponentRegistry.h"
#include "ucDrumlane.h"

#define DRUMLANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr char kClsid[] = "{9E27C4B1-3F6A-4D85-B0E2-7A1C58D3F942}";
const component::ClassEntry kClasses[] = {{"Drumlane.ucDrumlane", kClsid}};

class DrumlaneFactory : public component::ComponentFactory {
public:
    QObject* createInstance(QWidget* parent) override { return new ucDrumlane(parent); }
};
}  // namespace

DRUMLANE_EXPORT long DllRegisterServer();

DRUMLANE_EXPORT long DllRegisterServer() {
    try {
        return component::registerClasses(reinterpret_cast<const void*>(&DllRegisterServer), kClasses, 1);
    } catch (...) {
        return component::E_FAIL;
    }
}

DRUMLANE_EXPORT long DllUnregisterServer() {
    try {
        return component::unregisterClasses(reinterpret_cast<const void*>(&DllRegisterServer), kClasses, 1);
    } catch (...) {
        return component::E_FAIL;
    }
}

DRUMLANE_EXPORT long DllGetClassObject(const char* clsid, void** factory) {
    try {
        if (!factory) return component::E_FAIL;
        *factory = nullptr;
        if (!clsid || QString::fromLatin1(clsid).compare(QLatin1String(kClsid), Qt::CaseInsensitive) != 0)
            return component::CLASS_E_CLASSNOTAVAILABLE;
        static DrumlaneFactory instance;
        *factory = static_cast<component::ComponentFactory*>(&instance);
        return component::S_OK;
    } catch (...) {
        return component::E_FAIL;
    }
}

DRUMLANE_EXPORT long DllCanUnloadNow() {
    return ucDrumlane::liveInstances() == 0 ? component::S_OK : component::S_FALSE;
}
