// Registration entry points and class object of the push-button library.
#include <QString>

#include "Brissel.h"
#include "component/ComponentAbi.h"
#include "component/ComponentRegistry.h"

#define BRISSEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr char kClsid[] = "{5B3C2E8A-9D41-4F6B-A7C2-1E0D94B7F316}";
const component::ClassEntry kClasses[] = {{"BrisselOCX.Brissel", kClsid}};

class BrisselFactory : public component::ComponentFactory {
public:
    QObject* createInstance(QWidget* parent) override { return new Brissel(parent); }
};
}  // namespace

BRISSEL_EXPORT long DllRegisterServer();

BRISSEL_EXPORT long DllRegisterServer() {
    try {
        return component::registerClasses(reinterpret_cast<const void*>(&DllRegisterServer), kClasses, 1);
    } catch (...) {
        return component::E_FAIL;
    }
}

BRISSEL_EXPORT long DllUnregisterServer() {
    try {
        return component::unregisterClasses(reinterpret_cast<const void*>(&DllRegisterServer), kClasses, 1);
    } catch (...) {
        return component::E_FAIL;
    }
}

BRISSEL_EXPORT long DllGetClassObject(const char* clsid, void** factory) {
    try {
        if (!factory) return component::E_FAIL;
        *factory = nullptr;
        if (!clsid || QString::fromLatin1(clsid).compare(QLatin1String(kClsid), Qt::CaseInsensitive) != 0)
            return component::CLASS_E_CLASSNOTAVAILABLE;
        static BrisselFactory instance;
        *factory = static_cast<component::ComponentFactory*>(&instance);
        return component::S_OK;
    } catch (...) {
        return component::E_FAIL;
    }
}

BRISSEL_EXPORT long DllCanUnloadNow() {
    return Brissel::liveInstances() == 0 ? component::S_OK : component::S_FALSE;
}
