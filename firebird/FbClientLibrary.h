#pragma once
#include <ibase.h>

#include <memory>
#include <string>
#include <vector>

namespace mirkal::firebird {

// The Firebird client library, loaded at run time so that the collector
// starts (and reports the problem) on a machine without one. Only the
// published ISC calls are used; their types come from <ibase.h>.
class FbClientLibrary {
public:
    // The process's library: the first of DefaultCandidates() that loads,
    // tried once, on first use, and never unloaded.
    static const FbClientLibrary& Instance();

    // Tries the candidates in order, skipping one that does not load or
    // lacks a call; the result reports what went wrong instead of throwing.
    static std::unique_ptr<FbClientLibrary> Load(const std::vector<std::string>& candidates);
    static std::vector<std::string> DefaultCandidates();

    bool IsLoaded() const { return handle_ != nullptr; }
    // Why IsLoaded() is false: the library or the symbol that is missing.
    const std::string& LoadError() const { return loadError_; }
    // The file that was loaded.
    const std::string& FileName() const { return fileName_; }

    // The client's own text for a status vector, one line per message.
    std::string StatusText(const ISC_STATUS* status) const;

    decltype(&::isc_attach_database) attach_database = nullptr;
    decltype(&::isc_detach_database) detach_database = nullptr;
    decltype(&::isc_database_info) database_info = nullptr;
    decltype(&::isc_service_attach) service_attach = nullptr;
    decltype(&::isc_service_start) service_start = nullptr;
    decltype(&::isc_service_query) service_query = nullptr;
    decltype(&::isc_service_detach) service_detach = nullptr;
    decltype(&::isc_start_multiple) start_multiple = nullptr;
    decltype(&::isc_commit_transaction) commit_transaction = nullptr;
    decltype(&::isc_rollback_transaction) rollback_transaction = nullptr;
    decltype(&::isc_dsql_allocate_statement) dsql_allocate_statement = nullptr;
    decltype(&::isc_dsql_prepare) dsql_prepare = nullptr;
    decltype(&::isc_dsql_execute) dsql_execute = nullptr;
    decltype(&::isc_dsql_fetch) dsql_fetch = nullptr;
    decltype(&::isc_dsql_free_statement) dsql_free_statement = nullptr;
    decltype(&::isc_dsql_execute_immediate) dsql_execute_immediate = nullptr;
    // fb_interpret where the library has it, else the older isc_interprete.
    decltype(&::fb_interpret) interpret = nullptr;
    // Declared deprecated in <ibase.h>, hence spelled out.
    ISC_LONG (*interprete)(ISC_SCHAR*, ISC_STATUS**) = nullptr;

    FbClientLibrary(const FbClientLibrary&) = delete;
    FbClientLibrary& operator=(const FbClientLibrary&) = delete;
    ~FbClientLibrary() = default;

private:
    FbClientLibrary() = default;
    // False, with the missing call named in `error`, when one is missing.
    bool ResolveAll(std::string& error);

    void* handle_ = nullptr;
    std::string fileName_;
    std::string loadError_;
};

} // namespace mirkal::firebird
