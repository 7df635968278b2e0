/*
 * Loads libraries with LoadLibraryA and finds symbols with GetProcAddress, for Windows builds.
 */
#include "firebird/SharedLibrary.h"

#include <windows.h>

#include "common/SystemErrorText.h"

namespace mirkal::firebird {

void* OpenSharedLibrary(const std::string& name, std::string& error) {
    HMODULE module = LoadLibraryA(name.c_str());
    if (!module) {
        // GetLastError is read straight after the failed load, before another call can replace it;
        // the message carries the name, the system's text and the number.
        const int code = static_cast<int>(GetLastError());
        error = name + ": " + SystemErrorText(code) + " (error " + std::to_string(code) + ")";
    }
    return reinterpret_cast<void*>(module);
}

void* FindSharedLibrarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

// InterBase's client first, as the servers of its era install it.
std::vector<std::string> ClientLibraryNames() { return {"gds32.dll", "fbclient.dll"}; }

} // namespace mirkal::firebird
