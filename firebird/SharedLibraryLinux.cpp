/*
 * Loads libraries with dlopen and finds symbols with dlsym, for Linux builds.
 */
#include "firebird/SharedLibrary.h"

#include <dlfcn.h>

namespace mirkal::firebird {

void* OpenSharedLibrary(const std::string& name, std::string& error) {
    // RTLD_NOW resolves every symbol at load, so a library missing one fails here rather than at a
    // later call.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = dlerror();
        error = text ? text : name + ": cannot be loaded";
    }
    return handle;
}

void* FindSharedLibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

std::vector<std::string> ClientLibraryNames() { return {"libfbclient.so.2", "libfbclient.so", "libgds.so"}; }

} // namespace mirkal::firebird
