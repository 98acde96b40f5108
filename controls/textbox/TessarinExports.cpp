// The library's registration and class-object entry points.
#include <QString>

#include "component/ComponentAbi.h"
#include "component/ComponentRegistry.h"
#include "Ctltext.h"

#define TESSARIN_EXPORT __attribute__((visibility("default")))

namespace {

constexpr char kCtltextClsid[] = "{3F6B2C81-5D4A-4E97-A1C3-7B2E9D05F468}";
const component::ClassEntry kClasses[] = {{"QZtextS.Ctltext", kCtltextClsid}};
constexpr int kClassCount = int(sizeof(kClasses) / sizeof(kClasses[0]));

class CtltextFactory : public component::ComponentFactory {
public:
    QObject* createInstance(QWidget* parent) override { return new tessarin::Ctltext(parent); }
};

}  // namespace

extern "C" {

TESSARIN_EXPORT long DllRegisterServer() {
    return component::registerClasses(reinterpret_cast<const void*>(&DllRegisterServer), kClasses, kClassCount);
}

TESSARIN_EXPORT long DllUnregisterServer() {
    return component::unregisterClasses(reinterpret_cast<const void*>(&DllUnregisterServer), kClasses, kClassCount);
}

TESSARIN_EXPORT long DllGetClassObject(const char* clsid, void** factory) {
    try {
        if (!factory) return component::E_FAIL;
        *factory = nullptr;
        if (!clsid || QString::fromUtf8(clsid).compare(QLatin1String(kCtltextClsid), Qt::CaseInsensitive) != 0)
            return component::CLASS_E_CLASSNOTAVAILABLE;
        static CtltextFactory ctltextFactory;
        *factory = static_cast<component::ComponentFactory*>(&ctltextFactory);
        return component::S_OK;
    } catch (...) {
        return component::E_FAIL;
    }
}

TESSARIN_EXPORT long DllCanUnloadNow() {
    return tessarin::Ctltext::liveInstances() == 0 ? component::S_OK : component::S_FALSE;
}

}  // extern "C"
