/*
 * Implements the holder look-up hook on top of an OldestActiveEpisode. Each sample goes through
 * the episode: when an episode starts, the hook asks for the stuck transaction to be looked up,
 * and the result becomes a LookedUp event. When an episode ends, a Cleared event is made. The
 * event waits in event_ until TakeEvent moves it out. HolderEntryMessage turns a LookedUp event
 * into the text of an error-log entry.
 */
#include "collector/HolderWatch.h"

#include <utility>

namespace mirkal {
namespace {

// Trailing blanks are removed, and an empty field reads "none".
std::string Field(const std::string& value) {
    const std::string text = WithoutTrailingBlanks(value);
    return text.empty() ? "none" : text;
}

} // namespace

std::optional<int64_t> HolderWatch::HolderToLookUp(const TCounterSample& sample) {
    // Read before Observe, because when an episode ends Observe overwrites the stored oldest
    // active with the new value, and the Cleared event needs the transaction that was stuck.
    const int64_t standing = episode_.StuckTransaction();
    switch (episode_.Observe(sample)) {
    case OldestActiveEpisode::Step::Starts:
        // Kept because HolderLookedUp receives only the result, while the event must also carry
        // the sample that started the episode.
        lastSample_ = sample;
        return sample.OldestActive;
    case OldestActiveEpisode::Step::Ends: {
        event_ = HolderEvent{HolderEvent::Kind::Cleared, {}, sample, 0};
        event_->result.Transaction = standing;
        return std::nullopt;
    }
    case OldestActiveEpisode::Step::None: break;
    }
    return std::nullopt;
}

void HolderWatch::HolderLookedUp(const HolderLookupResult& result) {
    // Records the standing count as it stands when the look-up finishes.
    event_ = HolderEvent{HolderEvent::Kind::LookedUp, result, lastSample_, episode_.StandingSamplings()};
}

// The exchange leaves event_ empty, so each event is taken only once.
std::optional<HolderEvent> HolderWatch::TakeEvent() { return std::exchange(event_, std::nullopt); }

std::optional<std::string> HolderEntryMessage(const ConnectionSettings& database, const HolderEvent& event) {
    using Outcome = HolderLookupResult::Outcome;
    // A Cleared event gives no text, and neither does a holder that ended before the look-up.
    if (event.kind != HolderEvent::Kind::LookedUp || event.result.outcome == Outcome::Ended)
        return std::nullopt;
    const HolderLookupResult& r = event.result;
    // The lines end in "\r\n", like the other entries of the error log.
    std::string text = database.Title() + "\r\nOldest active transaction " + std::to_string(r.Transaction) +
                       " has not moved for " + std::to_string(event.standingSamplings) +
                       " samplings while the next transaction moved on to " +
                       std::to_string(event.sample.NextTransaction) + ".\r\n";
    switch (r.outcome) {
    case Outcome::Found: {
        const TransactionHolder& h = r.Holder;
        text += "Held by attachment " + Field(h.AttachmentId) + "\r\nUser: " + Field(h.User) +
                "\r\nRole: " + Field(h.Role) + "\r\nRemote address: " + Field(h.RemoteAddress) +
                "\r\nRemote process: " + Field(h.RemoteProcess) + "\r\nRemote pid: " + Field(h.RemotePid) +
                "\r\nClient: " + Field(h.Client) + "\r\nTransaction started: " + Field(h.TransactionStart);
        break;
    }
    case Outcome::NotVisible:
        text += "Who holds it is unknown: the monitoring user " + database.UserName +
                " lacks the right to see other attachments (SYSDBA, the database owner or a user with the "
                "RDB$ADMIN role sees them).";
        break;
    case Outcome::NoAttachment:
        text += "No attachment holds it: it may be a prepared transaction of a two-phase commit "
                "(gfix -list shows those in limbo).";
        break;
    case Outcome::Failed: text += "Who holds it could not be looked up:\r\n" + r.Failure; break;
    case Outcome::Ended: break;
    }
    return text;
}

} // namespace mirkal
