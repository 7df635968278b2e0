#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CounterSource.h"
#include "HolderLookup.h"
#include "OldestActiveEpisode.h"

namespace mirkal {

// What happened to the holder of the oldest active transaction during one
// sampling: looked up at the start of an episode, or gone at its end.
struct HolderEvent {
    enum class Kind { LookedUp, Cleared };
    Kind kind = Kind::LookedUp;
    HolderLookupResult result;  // LookedUp only
    TCounterSample sample;      // the sampling that started or ended the episode
    int32_t standingSamplings = 0;
};

// The hook a sampling asks: runs the episode rule and keeps the events until
// the owner of the writers takes them. Samplings of one database come one at
// a time, but may run on another thread than the taker: the events are locked.
class HolderWatch : public HolderLookupHook {
public:
    explicit HolderWatch(int32_t samplingsToStart) : episode_(samplingsToStart) {}

    std::optional<int64_t> HolderToLookUp(const TCounterSample& sample) override;
    void HolderLookedUp(const HolderLookupResult& result) override;

    std::vector<HolderEvent> TakeEvents();

private:
    OldestActiveEpisode episode_;
    TCounterSample lastSample_;
    std::mutex eventsLock_;
    std::vector<HolderEvent> events_;
};

// The message of the entry for an event, in the error log's layout below
// its stamp: "server, database", then what was found. Nothing for an
// episode's end, or for a holder that finished before the look-up.
std::optional<std::string> HolderEntryMessage(const ConnectionSettings& database, const HolderEvent& event);

} // namespace mirkal
