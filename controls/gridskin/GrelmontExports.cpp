// The library's registration and class-object entry points.
#include <QString>

#include "SkinForm.h"
#include "component/ComponentAbi.h"
#include "component/ComponentRegistry.h"

#define GRELMONT_EXPORT __attribute__((visibility("default")))

namespace {

constexpr char kSkinFormClsid[] = "{8C2D4E17-6A3B-4F90-B5D1-2E7C9A04F6B3}";
const component::ClassEntry kClasses[] = {{"Grelmont.SkinForm", kSkinFormClsid}};
constexpr int kClassCount = int(sizeof(kClasses) / sizeof(kClasses[0]));

class SkinFormFactory : public component::ComponentFactory {
public:
    QObject* createInstance(QWidget* parent) override { return new grelmont::SkinForm(parent); }
};

}  // namespace

extern "C" {

GRELMONT_EXPORT long DllRegisterServer() {
    return component::registerClasses(reinterpret_cast<const void*>(&DllRegisterServer), kClasses, kClassCount);
}

GRELMONT_EXPORT long DllUnregisterServer() {
    return component::unregisterClasses(reinterpret_cast<const void*>(&DllUnregisterServer), kClasses, kClassCount);
}

GRELMONT_EXPORT long DllGetClassObject(const char* clsid, void** factory) {
    try {
        if (!factory) return component::E_FAIL;
        *factory = nullptr;
        if (!clsid || QString::fromUtf8(clsid).compare(QLatin1String(kSkinFormClsid), Qt::CaseInsensitive) != 0)
            return component::CLASS_E_CLASSNOTAVAILABLE;
        static SkinFormFactory skinFormFactory;
        *factory = static_cast<component::ComponentFactory*>(&skinFormFactory);
        return component::S_OK;
    } catch (...) {
        return component::E_FAIL;
    }
}

// The library stays while a SkinForm lives or a grid of this thread is hooked.
GRELMONT_EXPORT long DllCanUnloadNow() {
    return grelmont::SkinForm::liveInstances() == 0 && grelmont::SkinForm::hookedForms() == 0 ? component::S_OK
                                                                                               : component::S_FALSE;
}

}  // extern "C"
