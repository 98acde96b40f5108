// The four entry points of a component library that serves one class, written once.
// Use once in one source file of the library:
//   COMPONENT_LIBRARY("BrisselOCX.Brissel", "{...}", new Brissel(parent), Brissel::liveInstances() == 0)
#pragma once

#include <QString>

#include "component/ComponentAbi.h"
#include "component/ComponentRegistry.h"

#define COMPONENT_EXPORT extern "C" __attribute__((visibility("default")))

#define COMPONENT_LIBRARY(PROG_ID, CLSID, CREATE_EXPR, CAN_UNLOAD_EXPR)                                          \
    namespace {                                                                                                \
    constexpr char kComponentClsid[] = CLSID;                                                                  \
    const component::ClassEntry kComponentClasses[] = {{PROG_ID, kComponentClsid}};                           \
    class ComponentClassFactory : public component::ComponentFactory {                                         \
    public:                                                                                                    \
        QObject* createInstance(QWidget* parent) override { return CREATE_EXPR; }                              \
    };                                                                                                         \
    }                                                                                                          \
    COMPONENT_EXPORT long DllRegisterServer();                                                                 \
    COMPONENT_EXPORT long DllRegisterServer() {                                                                \
        try {                                                                                                  \
            return component::registerClasses(reinterpret_cast<const void*>(&DllRegisterServer),             \
                                              kComponentClasses, 1);                                           \
        } catch (...) {                                                                                        \
            return component::E_FAIL;                                                                          \
        }                                                                                                      \
    }                                                                                                          \
    COMPONENT_EXPORT long DllUnregisterServer() {                                                              \
        try {                                                                                                  \
            return component::unregisterClasses(reinterpret_cast<const void*>(&DllRegisterServer),           \
                                                kComponentClasses, 1);                                         \
        } catch (...) {                                                                                        \
            return component::E_FAIL;                                                                          \
        }                                                                                                      \
    }                                                                                                          \
    COMPONENT_EXPORT long DllGetClassObject(const char* clsid, void** factory) {                              \
        try {                                                                                                  \
            if (!factory) return component::E_FAIL;                                                           \
            *factory = nullptr;                                                                                \
            if (!clsid ||                                                                                      \
                QString::fromLatin1(clsid).compare(QLatin1String(kComponentClsid), Qt::CaseInsensitive) != 0) \
                return component::CLASS_E_CLASSNOTAVAILABLE;                                                   \
            static ComponentClassFactory instance;                                                             \
            *factory = static_cast<component::ComponentFactory*>(&instance);                                   \
            return component::S_OK;                                                                            \
        } catch (...) {                                                                                        \
            return component::E_FAIL;                                                                          \
        }                                                                                                      \
    }                                                                                                          \
    COMPONENT_EXPORT long DllCanUnloadNow() {                                                                  \
        try {                                                                                                  \
            return (CAN_UNLOAD_EXPR) ? component::S_OK : component::S_FALSE;                                   \
        } catch (...) {                                                                                        \
            return component::S_FALSE;                                                                         \
        }                                                                                                      \
    }
