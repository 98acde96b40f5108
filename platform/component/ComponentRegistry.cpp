/*
 * Keeps the ProgID table in an INI file and lets a library enter or remove its own classes there.
 * Each operation opens the file afresh through QSettings, so a ComponentRegistry object holds just
 * the path. The free functions start from the address of a symbol, derive the library's path and
 * from it the registry file in the same folder, then add or remove one section per class.
 */
#include "ComponentRegistry.h"

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "ComponentAbi.h"

namespace component {

ComponentRegistry::ComponentRegistry(QString registryFile) : file_(std::move(registryFile)) {}

QString ComponentRegistry::fileBeside(const QString& path) {
    return QFileInfo(path).absolutePath() + QStringLiteral("/components.reg");
}

bool ComponentRegistry::add(const Registration& r) {
    QSettings s(file_, QSettings::IniFormat);
    s.beginGroup(r.progId);
    s.setValue("clsid", r.clsid);
    // A library beside the registry file is stored by name, so the folder can move.
    const QFileInfo lib(r.libraryPath);
    // With the registry at /opt/app/components.reg, /opt/app/libx.so is stored as "libx.so", while
    // /usr/lib/liby.so keeps its full path. find turns the short form back into a full path.
    const bool beside = lib.absolutePath() == QFileInfo(file_).absolutePath();
    s.setValue("library", beside ? lib.fileName() : lib.absoluteFilePath());
    s.endGroup();
    // Writes the file now, so that the status below covers the write itself.
    s.sync();
    return s.status() == QSettings::NoError;
}

bool ComponentRegistry::remove(const QString& progId) {
    QSettings s(file_, QSettings::IniFormat);
    s.remove(progId);
    s.sync();
    return s.status() == QSettings::NoError;
}

std::optional<Registration> ComponentRegistry::find(const QString& progId) const {
    if (!QFileInfo::exists(file_)) return std::nullopt;
    QSettings s(file_, QSettings::IniFormat);
    // ProgIDs compare without regard to case, as the platform's registry does.
    for (const QString& group : s.childGroups()) {
        if (group.compare(progId, Qt::CaseInsensitive) != 0) continue;
        s.beginGroup(group);
        // Carries the ProgID in its stored spelling, not the one asked for.
        Registration r{group, s.value("clsid").toString(), s.value("library").toString()};
        s.endGroup();
        // Relative names are taken from the registry file's folder, not from the current
        // directory.
        if (!r.libraryPath.isEmpty() && QFileInfo(r.libraryPath).isRelative())
            r.libraryPath = QFileInfo(file_).absoluteDir().filePath(r.libraryPath);
        // The first matching section decides: if it lacks either value, the search ends without a
        // result.
        if (r.clsid.isEmpty() || r.libraryPath.isEmpty()) return std::nullopt;
        return r;
    }
    return std::nullopt;
}

// Asks the dynamic linker which loaded file contains the address. An empty result means the
// address belongs to none.
static QString libraryPathOf(const void* symbol) {
    Dl_info info{};
    if (dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

// Stops at the first entry that cannot be written; entries before it stay registered. Exceptions
// are turned into E_FAIL because the callers are exported entry points, which report by number.
long registerClasses(const void* anySymbolOfLibrary, const ClassEntry* entries, int count) {
    try {
        const QString lib = libraryPathOf(anySymbolOfLibrary);
        if (lib.isEmpty()) return E_FAIL;
        ComponentRegistry reg(ComponentRegistry::fileBeside(lib));
        for (int i = 0; i < count; ++i) {
            if (!reg.add({QString::fromUtf8(entries[i].progId), QString::fromUtf8(entries[i].clsid), lib}))
                return E_FAIL;
        }
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

long unregisterClasses(const void* anySymbolOfLibrary, const ClassEntry* entries, int count) {
    try {
        const QString lib = libraryPathOf(anySymbolOfLibrary);
        if (lib.isEmpty()) return E_FAIL;
        ComponentRegistry reg(ComponentRegistry::fileBeside(lib));
        // Removing a ProgID that has no section changes nothing, so unregistering twice does no
        // harm.
        for (int i = 0; i < count; ++i) reg.remove(QString::fromUtf8(entries[i].progId));
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace component
