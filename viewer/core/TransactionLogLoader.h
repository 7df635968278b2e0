#pragma once
#include <string>
#include <vector>

#include "ChartData.h"
#include "LogFileReader.h"

namespace mirkal::viewer {

// Reads the daily transaction logs of one selection into their counters.
// Long loads are split into runs of consecutive files read at the same time
// on several threads; the result is the same as reading them one by one,
// including which failure stops the load and which points stay.
class TransactionLogLoader {
public:
    explicit TransactionLogLoader(unsigned threads = DefaultThreads());

    // Clears `samples`, then reads the files in the given order.
    void Load(const std::vector<std::string>& paths, LogSamples& samples);

    static unsigned DefaultThreads();

private:
    unsigned threads_;
};

// Reads the files and derives the series of `mode`: what a script or a test
// wants in one step.
LoadOutcome LoadChart(const std::vector<std::string>& paths, OffsetMode mode, ChartData& data);

// Log paths in the order of the dates in their names, as the window's list
// stands; names without a date come first, where their load fails at once.
std::vector<std::string> SortedByDate(std::vector<std::string> paths);

} // namespace mirkal::viewer
