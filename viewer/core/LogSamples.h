#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mirkal::viewer {

// Positions of the five counters of a log line.
enum CounterIndex : std::size_t {
    kCounterOldest = 0,
    kCounterOldestSnapshot = 1,
    kCounterOldestActive = 2,
    kCounterNext = 3,
    kCounterActive = 4,
    kCounterCount = 5,
};

// Reserves room for `points` values and asks for huge pages: a year of
// points fills thousands of fresh pages per column, and faulting them in
// one by one costs about as much as parsing the logs. Only advice: without
// huge pages the memory works the same.
template <typename T>
void ReserveColumn(std::vector<T>& column, std::size_t points);

// The counters of one selection exactly as the logs hold them, column by
// column. Read once; every offset mode and the marks are derived from them.
struct LogSamples {
    struct File {
        std::string path;
        std::size_t firstPoint = 0;
        bool complete = false; // read to its end
    };

    std::vector<double> x; // file date plus the line's time of day
    std::array<std::vector<std::int64_t>, kCounterCount> counters;
    std::vector<std::uint32_t> line; // index of the point's line in its file, from 0
    std::vector<File> files;
    // The read failure that stopped the load; the points before it stay.
    std::optional<std::string> error;

    std::size_t size() const { return x.size(); }
    void clear();
    void reserve(std::size_t points);

    // " (line N of "path")" for a point.
    std::string Where(std::size_t point) const;
};

} // namespace mirkal::viewer
