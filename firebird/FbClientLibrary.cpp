/*
 * Loads the Firebird client library at run time and resolves the ISC entry points it needs into
 * public function-pointer members. Load tries candidate files in order and keeps the first one
 * that has every required call. Instance keeps one such object for the whole process. StatusText
 * turns a status vector into text through fb_interpret, or through isc_interprete when
 * fb_interpret is absent.
 */
#include "firebird/FbClientLibrary.h"

#include "firebird/SharedLibrary.h"

namespace mirkal::firebird {
namespace {

template <typename Function>
bool Resolve(void* library, const char* name, Function& target, std::string& missing) {
    // A symbol that is not found leaves the target null.
    target = reinterpret_cast<Function>(FindSharedLibrarySymbol(library, name));
    // Only the first missing name is kept, so the error names a single call.
    if (!target && missing.empty())
        missing = name;
    return target != nullptr;
}

} // namespace

std::vector<std::string> FbClientLibrary::DefaultCandidates() { return ClientLibraryNames(); }

const FbClientLibrary& FbClientLibrary::Instance() {
    // A function-local static is initialised once, even when first used from several threads. The
    // destructor is defaulted and does not close the library handle.
    static const std::unique_ptr<FbClientLibrary> instance = Load(DefaultCandidates());
    return *instance;
}

std::unique_ptr<FbClientLibrary> FbClientLibrary::Load(const std::vector<std::string>& candidates) {
    // The constructor is private, so the object is created with new rather than std::make_unique.
    std::unique_ptr<FbClientLibrary> library(new FbClientLibrary);
    std::string errors;
    for (const std::string& name : candidates) {
        std::string error;
        void* handle = OpenSharedLibrary(name, error);
        if (handle) {
            library->handle_ = handle;
            library->fileName_ = name;
            // On success the handle and file name stay set, so IsLoaded is true.
            if (library->ResolveAll(error))
                return library;
            // A library without the calls is no client library: try the
            // next. The process keeps it loaded, which is harmless, rather
            // than risk unloading something it already used.
            library->handle_ = nullptr;
            // Both are reset so that a candidate without the calls does not leave IsLoaded true or
            // a wrong FileName.
            library->fileName_.clear();
        }
        errors += (errors.empty() ? "" : "; ") + error;
    }
    // Reached only when no candidate worked. An empty candidate list gives the prefix with nothing
    // after it.
    library->loadError_ = "Cannot load the Firebird client library: " + errors;
    return library;
}

bool FbClientLibrary::ResolveAll(std::string& error) {
    std::string missing;
    Resolve(handle_, "isc_attach_database", attach_database, missing);
    Resolve(handle_, "isc_detach_database", detach_database, missing);
    Resolve(handle_, "isc_database_info", database_info, missing);
    Resolve(handle_, "isc_service_attach", service_attach, missing);
    Resolve(handle_, "isc_service_start", service_start, missing);
    Resolve(handle_, "isc_service_query", service_query, missing);
    Resolve(handle_, "isc_service_detach", service_detach, missing);
    Resolve(handle_, "isc_start_multiple", start_multiple, missing);
    Resolve(handle_, "isc_commit_transaction", commit_transaction, missing);
    Resolve(handle_, "isc_rollback_transaction", rollback_transaction, missing);
    Resolve(handle_, "isc_dsql_allocate_statement", dsql_allocate_statement, missing);
    Resolve(handle_, "isc_dsql_prepare", dsql_prepare, missing);
    Resolve(handle_, "isc_dsql_execute", dsql_execute, missing);
    Resolve(handle_, "isc_dsql_fetch", dsql_fetch, missing);
    Resolve(handle_, "isc_dsql_free_statement", dsql_free_statement, missing);
    Resolve(handle_, "isc_dsql_execute_immediate", dsql_execute_immediate, missing);
    // A separate string for fb_interpret, so its absence alone is not reported as missing. The
    // older call is resolved only then, and its absence is recorded.
    std::string noInterpret;
    if (!Resolve(handle_, "fb_interpret", interpret, noInterpret))
        Resolve(handle_, "isc_interprete", interprete, missing);
    if (missing.empty())
        return true;
    error = fileName_ + " lacks " + missing;
    return false;
}

std::string FbClientLibrary::StatusText(const ISC_STATUS* status) const {
    std::string text;
    char buffer[1024];
    const ISC_STATUS* cursor = status;
    // At most 64 messages. Each call writes one message into the buffer and moves the cursor past
    // it.
    for (int lines = 0; lines < 64; ++lines) {
        ISC_LONG length = 0;
        if (interpret)
            length = interpret(buffer, sizeof buffer, &cursor);
        else
            length = interprete(buffer, const_cast<ISC_STATUS**>(&cursor));
        // A length of zero or less means the vector has no more messages.
        if (length <= 0)
            break;
        if (!text.empty())
            text += "\r\n";
        text += buffer;
    }
    // When the client gave no text but the vector holds an error code in its usual first position,
    // the code itself is reported.
    if (text.empty() && status[0] == 1 && status[1] != 0)
        text = "Firebird error " + std::to_string(status[1]);
    return text;
}

} // namespace mirkal::firebird
