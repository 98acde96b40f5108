// Registers (or with -u unregisters) a component library by calling its own export.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

// Exit codes: 0 for success, 1 when loading, lookup or registration fails, 2 for wrong usage.
int main(int argc, char** argv) {
    const bool un = argc == 3 && std::strcmp(argv[1], "-u") == 0;
    if (argc != 2 && !un) {
        std::fprintf(stderr, "usage: regsvr [-u] library.so\n");
        return 2;
    }
    // The library is the last argument with or without -u.
    const char* path = argv[argc - 1];
    // RTLD_NOW binds all functions at once, so an unresolved one is reported here rather than in
    // the middle of registration.
    void* h = dlopen(path, RTLD_NOW);
    if (!h) {
        std::fprintf(stderr, "regsvr: %s\n", dlerror());
        return 1;
    }
    using Fn = long (*)();
    auto fn = reinterpret_cast<Fn>(dlsym(h, un ? "DllUnregisterServer" : "DllRegisterServer"));
    if (!fn) {
        std::fprintf(stderr, "regsvr: %s has no registration entry point\n", path);
        return 1;
    }
    const long rc = fn();
    if (rc != 0) {
        std::fprintf(stderr, "regsvr: registration of %s failed (%ld)\n", path, rc);
        return 1;
    }
    return 0;
}
