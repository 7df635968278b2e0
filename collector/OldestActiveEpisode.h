#pragma once
#include <cstdint>

#include "common/CounterSample.h"

namespace mirkal {

// When the oldest active transaction has stood still for a number of
// samplings while the next transaction moved, an episode starts; it ends
// when the oldest active moves. Samplings that did not read both counters
// change nothing, and neither does an idle database (next not moving): the
// holder is then still there but harms nobody yet.
class OldestActiveEpisode {
public:
    enum class Step { None, Starts, Ends };

    // samplingsToStart 0 (or below) never starts an episode.
    explicit OldestActiveEpisode(int32_t samplingsToStart) : samplingsToStart_(samplingsToStart) {}

    Step Observe(const TCounterSample& sample);

    bool InEpisode() const { return inEpisode_; }
    // The oldest active of the running episode.
    int64_t StuckTransaction() const { return oldestActive_; }
    int32_t StandingSamplings() const { return standing_; }

private:
    int32_t samplingsToStart_;
    bool seen_ = false;
    bool inEpisode_ = false;
    int64_t oldestActive_ = 0;
    int64_t next_ = 0;
    int32_t standing_ = 0;
};

// How long the oldest active transaction has stood still while the next
// transaction moved on, in seconds of the samplings' own clock: 0 while it
// moves, and 0 while nothing has started since it last moved (an idle
// database). A stall seen at the first sampling counts from there.
class OldestActiveStall {
public:
    // A good sample taken at `seconds`; returns the stall's length then.
    double Observe(const TCounterSample& sample, double seconds);

private:
    bool seen_ = false;
    int64_t oldestActive_ = 0;
    int64_t nextWhenMoved_ = 0;
    double movedAt_ = 0.0;
};

} // namespace mirkal
