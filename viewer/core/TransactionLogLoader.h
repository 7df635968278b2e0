#pragma once
#include <string>
#include <vector>

#include "ChartData.h"
#include "LogFileReader.h"

namespace mirkal::viewer {

// Reads the daily transaction logs of one selection into their counters,
// one file after the other on the calling thread (the benchmark shows that
// reader threads buy nothing once the parsing is this fast). Clears
// `samples` first; the first failure stops the load and the points before
// it stay, unless bad lines and files are to be skipped (and listed).
void ReadLogSamples(const std::vector<std::string>& paths, LogSamples& samples, bool skipBadLines = false);

// Reads the files and derives the series of `mode`: what a script or a test
// wants in one step.
LoadOutcome LoadChart(const std::vector<std::string>& paths, OffsetMode mode, ChartData& data,
                      bool skipBadLines = false);

// Log paths in the order of the dates in their names, as the window's list
// stands; names without a date come first, where their load fails at once.
std::vector<std::string> SortedByDate(std::vector<std::string> paths);

} // namespace mirkal::viewer
