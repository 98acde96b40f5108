// The registry file of the component libraries: ProgID -> class id and library path.
#pragma once

#include <optional>
#include <QString>

#include "ComponentAbi.h"

namespace component {

struct Registration {
    QString progId;
    QString clsid;
    QString libraryPath;
};

// The registry file lives in the program folder as "components.reg" (INI form,
// one section per ProgID). Reads and writes fail quietly; lookups return nullopt.
class ComponentRegistry {
public:
    explicit ComponentRegistry(QString registryFile);

    // The registry file of the folder that holds the given library or program.
    static QString fileBeside(const QString& path);

    bool add(const Registration& r);
    bool remove(const QString& progId);
    std::optional<Registration> find(const QString& progId) const;

private:
    QString file_;
};

// Helpers for a library's own DllRegisterServer/DllUnregisterServer: the
// library finds its own path through the address of one of its symbols.
long registerClasses(const void* anySymbolOfLibrary, const ClassEntry* entries, int count);
long unregisterClasses(const void* anySymbolOfLibrary, const ClassEntry* entries, int count);

}  // namespace component
