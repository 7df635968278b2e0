#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "common/CounterSample.h"

namespace mirkal {

// Who holds a transaction, as the monitoring tables tell it. Text fields
// arrive byte for byte as the server sends them; empty when the server has
// no value (a local attachment has no remote address).
struct TransactionHolder {
    std::string AttachmentId;
    std::string User;
    std::string Role;
    std::string RemoteAddress;
    std::string RemoteProcess;
    std::string RemotePid;
    std::string Client;
    std::string TransactionStart;

    bool operator==(const TransactionHolder&) const = default;
};

// The monitoring tables pad CHAR columns with blanks; entries and labels
// show the text without them.
inline std::string WithoutTrailingBlanks(const std::string& value) {
    const auto end = value.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : value.substr(0, end + 1);
}

struct HolderLookupResult {
    enum class Outcome {
        Found,        // Holder is filled
        NotVisible,   // the monitoring user may see only its own attachments
        NoAttachment, // the user sees all, yet no attachment holds it (limbo)
        Ended,        // the oldest active moved on before the look-up
        Failed,       // Failure says why
    };
    Outcome outcome = Outcome::Failed;
    int64_t Transaction = 0;
    TransactionHolder Holder;
    std::string Failure;
};

// A sampling asks this, once its counters are read and while its attachment
// is still open, whether to look up who holds the oldest active transaction,
// and hands it the answer. A look-up never fails the sampling.
class HolderLookupHook {
public:
    virtual ~HolderLookupHook() = default;
    // The transaction to look up now; empty on every sampling outside the
    // start of an episode, which then costs nothing more.
    virtual std::optional<int64_t> HolderToLookUp(const TCounterSample& sample) = 0;
    virtual void HolderLookedUp(const HolderLookupResult& result) = 0;
};

} // namespace mirkal
