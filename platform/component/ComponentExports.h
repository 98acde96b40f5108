// The four entry points of a component library, written once. A library that serves
// one class uses, once in one source file:
//   COMPONENT_LIBRARY("BrisselOCX.Brissel", "{...}", new Brissel(parent), Brissel::liveInstances() == 0)
// A library that serves several (a control and its property page) lists them:
//   component::ServedClass kServed[] = {{"A.Control", "{...}", &makeControl}, {"A.Page", "{...}", &makePage}};
//   COMPONENT_LIBRARY_SERVING(kServed, canUnload())
#pragma once

#include <iterator>
#include <vector>

#include <QString>

#include "component/ComponentAbi.h"
#include "component/ComponentRegistry.h"

// C linkage keeps the entry point names unmangled, so a host can look them up by plain name.
// Default visibility keeps them exported even when the rest of the library is built with hidden
// symbols.
#define COMPONENT_EXPORT extern "C" __attribute__((visibility("default")))

namespace component {

// One class a library serves, and its class object.
class ServedClass : public ComponentFactory {
public:
    using Create = QObject* (*)(QWidget* parent);
    // Not explicit, so that an array of served classes can be filled from plain brace lists. A
    // lambda given as the creator must capture nothing, since it has to convert to a function
    // pointer.
    ServedClass(const char* progId, const char* clsid, Create create)
        : progId_(progId), clsid_(clsid), create_(create) {}
    // Calls the creator unchecked, so the entry must have been built with a non-null function.
    QObject* createInstance(QWidget* parent) override { return create_(parent); }
    ClassEntry entry() const { return {progId_, clsid_}; }
    // Letter case is ignored, so "{ab...}" matches "{AB...}", but braces and hyphens must agree. A
    // null id matches no class.
    bool hasClsid(const char* clsid) const {
        return clsid && QString::fromLatin1(clsid).compare(QLatin1String(clsid_), Qt::CaseInsensitive) == 0;
    }

private:
    // Both strings are kept as bare pointers, not copied; they must outlive the object, as string
    // literals do.
    const char* progId_;
    const char* clsid_;
    Create create_;
};

// Gathers the id pairs in array order. The entries point at the same strings as the classes, and
// the caller must keep the vector alive while it uses its data().
inline std::vector<ClassEntry> entriesOf(const ServedClass* classes, int count) {
    std::vector<ClassEntry> e;
    for (int i = 0; i < count; ++i) e.push_back(classes[i].entry());
    return e;
}

// Looks up the class object for an id. The result points into the caller's array, so the host
// borrows it and must not delete it. The cast to ComponentFactory* comes before the conversion to
// void*, because a host can only cast the void* back safely to that same type.
inline long classObjectOf(ServedClass* classes, int count, const char* clsid, void** factory) {
    if (!factory) return E_FAIL;
    *factory = nullptr;
    // The first match wins, so a second entry with the same id would never be reached.
    for (int i = 0; i < count; ++i)
        if (classes[i].hasClsid(clsid)) {
            *factory = static_cast<ComponentFactory*>(&classes[i]);
            return S_OK;
        }
    // An unknown or null id ends here, with *factory already set to null.
    return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace component

// Defines the four entry points, so it belongs at global scope and in a single source file of the
// library. CLASSES must name a real array, because std::size rejects a pointer. Registering and
// unregistering both pass the address of DllRegisterServer, a symbol inside this library.
// Exceptions are stopped here rather than crossing the C interface; if the unload test throws, the
// answer is S_FALSE, which keeps the library loaded. That test is evaluated anew on each call.
#define COMPONENT_LIBRARY_SERVING(CLASSES, CAN_UNLOAD_EXPR)                                                   \
    COMPONENT_EXPORT long DllRegisterServer();                                                                 \
    COMPONENT_EXPORT long DllRegisterServer() {                                                                \
        try {                                                                                                  \
            const auto entries = component::entriesOf(CLASSES, static_cast<int>(std::size(CLASSES)));          \
            return component::registerClasses(reinterpret_cast<const void*>(&DllRegisterServer),             \
                                              entries.data(), static_cast<int>(entries.size()));              \
        } catch (...) {                                                                                        \
            return component::E_FAIL;                                                                          \
        }                                                                                                      \
    }                                                                                                          \
    COMPONENT_EXPORT long DllUnregisterServer() {                                                              \
        try {                                                                                                  \
            const auto entries = component::entriesOf(CLASSES, static_cast<int>(std::size(CLASSES)));          \
            return component::unregisterClasses(reinterpret_cast<const void*>(&DllRegisterServer),           \
                                                entries.data(), static_cast<int>(entries.size()));            \
        } catch (...) {                                                                                        \
            return component::E_FAIL;                                                                          \
        }                                                                                                      \
    }                                                                                                          \
    COMPONENT_EXPORT long DllGetClassObject(const char* clsid, void** factory) {                              \
        try {                                                                                                  \
            return component::classObjectOf(CLASSES, static_cast<int>(std::size(CLASSES)), clsid, factory);   \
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

// CREATE_EXPR becomes the body of a lambda, so it runs once per createInstance call and not at
// load. It may use the name parent, but no other local. The unnamed namespace keeps the
// one-element array private to its source file.
#define COMPONENT_LIBRARY(PROG_ID, CLSID, CREATE_EXPR, CAN_UNLOAD_EXPR)                                          \
    namespace {                                                                                                \
    component::ServedClass kComponentClasses[] = {                                                             \
        {PROG_ID, CLSID, [](QWidget* parent) -> QObject* { return CREATE_EXPR; }}};                            \
    }                                                                                                          \
    COMPONENT_LIBRARY_SERVING(kComponentClasses, CAN_UNLOAD_EXPR)
