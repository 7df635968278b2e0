/*
 * Tracks the oldest active transaction in two ways. The episode counts the samplings in which it
 * stood still while the next transaction moved. The stall measures the seconds since the oldest
 * active last changed, once the next transaction has moved since that change.
 */
#include "collector/OldestActiveEpisode.h"

namespace mirkal {

OldestActiveEpisode::Step OldestActiveEpisode::Observe(const TCounterSample& sample) {
    if (samplingsToStart_ <= 0 || sample.OldestActive == 0 || sample.NextTransaction == 0)
        return Step::None;
    if (!seen_ || sample.OldestActive != oldestActive_) {
        const bool ended = inEpisode_;
        seen_ = true;
        inEpisode_ = false;
        standing_ = 0;
        oldestActive_ = sample.OldestActive;
        next_ = sample.NextTransaction;
        return ended ? Step::Ends : Step::None;
    }
    if (sample.NextTransaction == next_)
        return Step::None;
    next_ = sample.NextTransaction;
    if (inEpisode_)
        return Step::None;
    // Worked example: with samplingsToStart 3, the first sample only sets the baseline. Three
    // later samples that keep the same oldest active but each bring a new next give standing
    // counts of 1, 2 and 3, and the third returns Starts.
    if (++standing_ < samplingsToStart_)
        return Step::None;
    inEpisode_ = true;
    return Step::Starts;
}

double OldestActiveStall::Observe(const TCounterSample& sample, double seconds) {
    if (!seen_ || sample.OldestActive != oldestActive_) {
        seen_ = true;
        oldestActive_ = sample.OldestActive;
        nextWhenMoved_ = sample.NextTransaction;
        movedAt_ = seconds;
        return 0.0;
    }
    // The result stays 0 until the next transaction differs from its value at the change, and
    // after that it is the number of seconds since the change.
    if (sample.NextTransaction == nextWhenMoved_) return 0.0;
    return seconds > movedAt_ ? seconds - movedAt_ : 0.0;
}

} // namespace mirkal
