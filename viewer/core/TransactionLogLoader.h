#pragma once
#include <string>
#include <vector>

#include "ChartData.h"
#include "LogFileReader.h"

namespace mirkal::viewer {

// Turns the daily transaction logs of one load into the six series.
// Long loads are split into runs of consecutive files read at the same time
// on several threads; the result is the same as reading them one by one,
// including which failure stops the load and which points stay.
class TransactionLogLoader {
public:
    explicit TransactionLogLoader(OffsetMode mode, unsigned threads = DefaultThreads());

    // Clears `data`, then reads the files in the given order.
    LoadOutcome Load(const std::vector<std::string>& paths, ChartData& data);

    static unsigned DefaultThreads();

private:
    OffsetMode mode_;
    unsigned threads_;
};

} // namespace mirkal::viewer
