/*
 * Reads the bytes appended to a followed log since the last call, parses the complete lines into
 * points, and keeps a trailing partial line for the next call. The first Read dates the file,
 * starts a LinePlacer at the floor set by the day before, and adds the file to samples. Each Read
 * reopens the file, rejects one that has shrunk, and reads from offset_ to its present end. Any
 * failure sets failed_, after which every Read returns false at once. Line numbers, the set-back
 * note and the pending CR carry over between calls.
 */
#include "LogTailReader.h"

#include <cstdio>
#include <cstring>

#include "common/DateTime.h"
#include "common/InputFile.h"
#include "common/SystemErrorText.h"
#include "LogFileDate.h"
#include "LogFileReader.h"
#include "LogFileText.h"

namespace mirkal::viewer {

LogTailReader::LogTailReader(std::string path, bool skipBadLines, const LocalZone& zone)
    : path_(std::move(path)), skipBadLines_(skipBadLines), zone_(zone) {}

bool LogTailReader::Read(LogSamples& samples, Update& update) {
    update = {};
    const auto fail = [&](const std::string& message) {
        samples.error = message;
        failed_ = true;
        return false;
    };
    if (failed_) return false;
    std::string error;
    if (!started_) {
        double fileDate = 0;
        if (!LogFileDate(path_, fileDate, error)) return fail(error + " (file \"" + path_ + "\")");
        // The floor is taken before this file is added, so it sees the previous file's last point.
        placer_.emplace(zone_, fileDate, FollowingFloor(samples, path_));
        // firstPoint is the present point count, so Where maps the points that follow to this
        // file.
        samples.files.push_back({path_, samples.size(), false});
        started_ = true;
    }

    // Opening never waits, so a FIFO in the log's place does not wait for a writer.
    InputFile file(path_);
    if (!file.IsOpen()) return fail("Cannot open file \"" + path_ + "\". " + SystemErrorText(file.Error()));
    const std::optional<FileFacts> facts = file.Facts();
    if (!facts) return fail("Cannot read file \"" + path_ + "\". " + SystemErrorText(file.Error()));
    if (!facts->regular) return fail("\"" + path_ + "\" is not a regular file");
    const std::uint64_t size = facts->size;
    // offset_ includes the kept-back torn bytes. Example: 5000 bytes read but a file now of 3000
    // means it was replaced.
    if (size < offset_)
        return fail("\"" + path_ + "\" holds " + std::to_string(size) + " bytes, fewer than the " +
                    std::to_string(offset_) + " already read: it was replaced, not appended to; reload it");

    // The kept-back torn line, then everything appended since, to the end
    // as it is now (the file may grow while it is read).
    std::size_t have = torn_.size();
    buffer_.assign(torn_);
    // One byte beyond the expected size lets growth since Facts show up; a read that fills the
    // room doubles it.
    std::size_t room = static_cast<std::size_t>(size - offset_) + 1;
    for (;;) {
        if (offset_ + update.bytesRead > LogFileText::kMaxBytes)
            return fail("\"" + path_ + "\" grew beyond " + std::to_string(LogFileText::kMaxBytes) + " bytes");
        buffer_.resize(have + room + LogFileText::kPadding);
        // The torn bytes sit at the start of the buffer but are already counted in offset_, so
        // reading resumes at offset_ plus what this call has read.
        const std::optional<std::size_t> got = file.ReadAt(buffer_.data() + have, room, offset_ + update.bytesRead);
        if (!got) return fail("Cannot read file \"" + path_ + "\". " + SystemErrorText(file.Error()));
        if (*got == 0) break;
        have += *got;
        update.bytesRead += *got;
        if (*got == room) room *= 2;
    }
    offset_ += update.bytesRead;
    std::memset(buffer_.data() + have, 0, LogFileText::kPadding);

    const char* p = buffer_.data();
    const char* const end = p + have;
    // A CR at the end of the last read and a LF now are one line end.
    if (skipLineFeed_ && p < end) {
        // Only a LF is dropped here; the CR already ended the previous line.
        if (*p == '\n') ++p;
        skipLineFeed_ = false;
    }
    // Whole lines end at the last CR or LF; the rest waits for its end.
    const char* complete = end;
    while (complete > p && complete[-1] != '\n' && complete[-1] != '\r') --complete;
    // Example: a read ending "12:00,...\r" sets this flag, and the "\n" at the start of the next
    // read is dropped instead of counting as an empty line.
    skipLineFeed_ = complete == end && complete > p && complete[-1] == '\r';

    TCounterSample sample;
    while (p < complete) {
        if (*p == '\r' || *p == '\n') { // an empty line
            // CR LF is one line end; p[1] may lie past complete but is still within the buffer or
            // its NUL padding.
            p += (*p == '\r' && p[1] == '\n') ? 2 : 1;
            ++nextLine_;
            continue;
        }
        int minutes = 0;
        // complete is the end given to the parser, so it never sees the torn tail; the padding
        // lets it look ahead.
        const char* next = ParseLogLine(p, complete, minutes, sample, error);
        if (!next && !skipBadLines_)
            return fail(error + " (line " + std::to_string(std::size_t(nextLine_) + 1) + " of \"" + path_ + "\")");
        if (!next) {
            samples.Skip({path_, std::size_t(nextLine_++) + 1, error});
            while (p < complete && *p != '\r' && *p != '\n') ++p;
            // This consumes the bad line's end, CR LF as one, so line numbering stays in step.
            if (p < complete) p += (*p == '\r' && p + 1 < complete && p[1] == '\n') ? 2 : 1;
            continue;
        }
        p = next;
        bool setBack = false;
        // Every line goes through the same placer as a full load, so following a day yields the
        // same positions.
        samples.x.push_back(placer_->Place(minutes, setBack));
        // Only the first set-back line of the file is noted.
        if (setBack && !setBackNoted_) {
            setBackNoted_ = true;
            samples.clockSetBack.push_back({path_, std::size_t(nextLine_) + 1, kClockSetBackNote});
        }
        samples.counters[kCounterOldest].push_back(sample.OldestInteresting);
        samples.counters[kCounterOldestSnapshot].push_back(sample.OldestSnapshot);
        samples.counters[kCounterOldestActive].push_back(sample.OldestActive);
        samples.counters[kCounterNext].push_back(sample.NextTransaction);
        samples.counters[kCounterActive].push_back(sample.ActiveCount);
        samples.line.push_back(nextLine_++);
        ++update.points;
    }
    // The bytes after the last line end, possibly none, wait for the next Read.
    torn_.assign(complete, end);
    samples.files.back().complete = true;
    return true;
}

std::string NextDayLogPath(const std::string& path) {
    double date = 0;
    std::string error;
    if (!LogFileDate(path, date, error)) return {};
    // The eight characters before the extension (or before the end of the name, when it has none)
    // are replaced by the next day's date as YYYYMMDD.
    const std::size_t nameStart = path.find_last_of("/\\") + 1; // npos + 1 is 0
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart) dot = path.size();
    // Adding one to the date value lets FromDateTimeValue carry the day over month and year ends.
    const LocalDateTime next = FromDateTimeValue(date + 1);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d%02d%02d", next.year % 10000, next.month, next.day);
    return path.substr(0, dot - 8) + digits + path.substr(dot);
}

} // namespace mirkal::viewer
