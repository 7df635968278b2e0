/*
 * Keeps the columns of loaded points and the notes of what a load passed over, and turns both into
 * text. Where maps a point to its file and line with a binary search over the files' first points.
 * LoadNotesText lists the skipped lines, then the clock-set-back lines, each capped at a count.
 */
#include "LogSamples.h"

#include <algorithm>

#include "common/MemoryPages.h"

namespace mirkal::viewer {

template <typename T>
void ReserveColumn(std::vector<T>& column, std::size_t points) {
    column.reserve(points);
    // The advice covers the whole reserved capacity, since that is the part the load fills later.
    AdviseLargePages(column.data(), column.data() + column.capacity());
}
template void ReserveColumn(std::vector<double>&, std::size_t);
template void ReserveColumn(std::vector<std::int64_t>&, std::size_t);
template void ReserveColumn(std::vector<std::uint8_t>&, std::size_t);
template void ReserveColumn(std::vector<std::uint32_t>&, std::size_t);

void LogSamples::clear() {
    x.clear();
    for (auto& column : counters) column.clear();
    line.clear();
    files.clear();
    error.reset();
    skipped.clear();
    skippedCount = 0;
    clockSetBack.clear();
}

void LogSamples::reserve(std::size_t points) {
    ReserveColumn(x, points);
    for (auto& column : counters) ReserveColumn(column, points);
    ReserveColumn(line, points);
}

std::string LogSamples::Where(std::size_t point) const {
    // The file whose first point is the last one not after `point`.
    const auto file = std::upper_bound(files.begin(), files.end(), point,
                                       [](std::size_t p, const File& f) { return p < f.firstPoint; });
    // A point before any file gets an empty path.
    const std::string path = file == files.begin() ? std::string() : std::prev(file)->path;
    // line is stored from 0 and shown from 1.
    return " (line " + std::to_string(std::size_t(line[point]) + 1) + " of \"" + path + "\")";
}

void LogSamples::Skip(Note note) {
    // Only the first kListedNotes notes are kept, but every skip is counted, so the text can say
    // how many more there were.
    if (skipped.size() < kListedNotes) skipped.push_back(std::move(note));
    ++skippedCount;
}

namespace {

std::string NoteText(const LogSamples::Note& note) {
    const std::string where = note.line ? "line " + std::to_string(note.line) + " of \"" + note.path + "\"" : "\"" + note.path + "\"";
    return where + ": " + note.what + "\n";
}

} // namespace

std::string LoadNotesText(const LogSamples& samples, std::size_t listed) {
    std::string text;
    const auto list = [&](const std::vector<LogSamples::Note>& notes, std::size_t count) {
        for (std::size_t i = 0; i < notes.size() && i < listed; ++i) text += NoteText(notes[i]);
        // Example: skippedCount 250 with 100 notes kept and listed 100 prints those 100 and then
        // "... and 150 more".
        if (count > std::min(listed, notes.size()))
            text += "... and " + std::to_string(count - std::min(listed, notes.size())) + " more\n";
    };
    if (samples.skippedCount) {
        text += "Skipped " + std::to_string(samples.skippedCount) +
                (samples.skippedCount == 1 ? " bad line or file:\n" : " bad lines or files:\n");
        list(samples.skipped, samples.skippedCount);
    }
    // clockSetBack keeps all its notes, so its count is its size and no "more" line follows.
    list(samples.clockSetBack, samples.clockSetBack.size());
    return text;
}

} // namespace mirkal::viewer
