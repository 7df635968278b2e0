#pragma once
#include <string>
#include <vector>

namespace mirkal::firebird {

// Run-time loading, one implementation per system. Libraries are never
// unloaded: the client keeps threads of its own.
void* OpenSharedLibrary(const std::string& name, std::string& error);
void* FindSharedLibrarySymbol(void* library, const char* name);
// The client library's file names, in the order they are tried.
std::vector<std::string> ClientLibraryNames();

} // namespace mirkal::firebird
