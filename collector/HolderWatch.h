#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "collector/OldestActiveEpisode.h"
#include "common/CounterSource.h"
#include "common/HolderLookup.h"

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

// The hook a sampling asks: runs the episode rule and keeps what the
// sampling saw until its work takes it into the sampling's outcome. The
// samplings of one database run one after the other, each on the thread of
// its work, so one at a time touches the watch.
class HolderWatch : public HolderLookupHook {
public:
    explicit HolderWatch(int32_t samplingsToStart) : episode_(samplingsToStart) {}

    std::optional<int64_t> HolderToLookUp(const TCounterSample& sample) override;
    void HolderLookedUp(const HolderLookupResult& result) override;

    // What the last sampling saw, once: at most one event per sampling.
    std::optional<HolderEvent> TakeEvent();

private:
    OldestActiveEpisode episode_;
    TCounterSample lastSample_;
    std::optional<HolderEvent> event_;
};

// The message of the entry for an event, in the error log's layout below
// its stamp: "server, database", then what was found. Nothing for an
// episode's end, or for a holder that finished before the look-up.
std::optional<std::string> HolderEntryMessage(const ConnectionSettings& database, const HolderEvent& event);

} // namespace mirkal
