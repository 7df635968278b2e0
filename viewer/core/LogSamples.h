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

// How many skipped lines a load lists; it counts all of them.
constexpr std::size_t kListedNotes = 100;

// The counters of one selection exactly as the logs hold them, column by
// column. Read once; every offset mode and the marks are derived from them.
struct LogSamples {
    struct File {
        std::string path;
        std::size_t firstPoint = 0;
        bool complete = false; // read to its end
    };
    // A line the load did not take as written; line 0 stands for a whole file.
    struct Note {
        std::string path;
        std::size_t line = 0; // from 1
        std::string what;
    };

    // Where each line lies in true elapsed time: the file's date plus the
    // line's local time, as UTC (LocalZone), never before the line above.
    std::vector<double> x;
    std::array<std::vector<std::int64_t>, kCounterCount> counters;
    std::vector<std::uint32_t> line; // index of the point's line in its file, from 0
    std::vector<File> files;
    // The read failure that stopped the load; the points before it stay.
    std::optional<std::string> error;
    // Bad lines (and unreadable files) passed over when asked to skip them:
    // the first kListedNotes, and how many in all.
    std::vector<Note> skipped;
    std::size_t skippedCount = 0;
    // The first line of each file whose time ran back, placed after the line above.
    std::vector<Note> clockSetBack;

    std::size_t size() const { return x.size(); }
    void clear();
    void reserve(std::size_t points);

    // " (line N of "path")" for a point.
    std::string Where(std::size_t point) const;
    void Skip(Note note);
};

// What a load passed over or placed out of order, one line each, for the
// error output or a message: empty when the load took every line as written.
// At most `listed` lines of each kind are listed.
std::string LoadNotesText(const LogSamples& samples, std::size_t listed = kListedNotes);

} // namespace mirkal::viewer
