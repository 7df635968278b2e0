#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/CounterSample.h"
#include "LocalZone.h"
#include "LogSamples.h"
#include "LogFileText.h"

namespace mirkal::viewer {

// Places the lines of one daily log in true elapsed time, in file order:
// the local "hh:mm" on the file's date, through the zone's changes (the
// repeated hour after the first), and never before the line above (a clock
// set back) nor before `floor` (the last line of the day before).
class LinePlacer {
public:
    LinePlacer(const LocalZone& zone, double fileDate, double floor);
    // The line's position; setBack when its time ran back without a change.
    double Place(int minutes, bool& setBack) {
        // Most lines: no change near the day, nothing set back, time going on.
        if (fast_ && minutes >= previousMinutes_) {
            previousMinutes_ = minutes;
            setBack = false;
            return Natural(minutes);
        }
        return PlaceOther(minutes, setBack);
    }

private:
    double Natural(int minutes) const {
        const double x = fileDate_ + minutes / 1440.0;
        return offsetDays_ == 0 ? x : x - offsetDays_;
    }
    double PlaceOther(int minutes, bool& setBack);

    const LocalZone& zone_;
    double fileDate_;
    double floor_;
    std::int64_t localMidnight_ = 0; // seconds
    bool exact_ = true;              // no change near the day: a constant offset
    bool fast_ = true;               // exact_, nothing shifted, past the floor
    double offsetDays_ = 0;
    int previousMinutes_ = -1;
    std::int64_t previousUtc_ = INT64_MIN;
    double previous_ = -1e300; // position of the line above, while not fast_
    double shift_ = 0;
};

// Where the lines of `path` may start: after the last point of `samples`
// when that is the day before of the same database, else anywhere.
double FollowingFloor(const LogSamples& samples, const std::string& path);

// The note of a file whose time ran back without a clock change.
inline constexpr const char* kClockSetBackNote = "the time runs back (a clock set back); placed after the line above";

// Reads one daily log after another and appends their counters. Each line
// "hh:mm,oit,ost,oat,next[,active]" becomes one point at the file's date
// plus the line's time, placed by LinePlacer.
class LogFileReader {
public:
    // Skipping, bad lines and unreadable files are listed in the samples
    // and passed over; otherwise the first of them stops the load.
    explicit LogFileReader(bool skipBadLines = false, const LocalZone& zone = ViewerZone())
        : skipBadLines_(skipBadLines), zone_(zone) {}

    // Appends one file's points. On failure sets samples.error naming the
    // file and the line, and returns false; the points before the bad line stay.
    bool Append(const std::string& path, LogSamples& samples);

private:
    bool FileFailed(const std::string& path, const std::string& error, LogSamples& samples) const;

    bool skipBadLines_;
    const LocalZone& zone_;
    LogFileText text_;
};

// Room for the points of `bytes` of log text. Lines of real logs run to 40
// bytes and more; estimating a little short errs towards a spare
// reservation rather than a second one.
inline std::size_t EstimatedPoints(std::size_t bytes) {
    return bytes / 36 + 1;
}

// Parses the non-empty line at `p`, in a text followed by at least
// LogFileText::kPadding NUL bytes; gives the start of the next line, or
// nullptr with a message naming the bad text.
const char* ParseLogLine(const char* p, const char* end, int& minutes, TCounterSample& sample, std::string& error);

// Decimal integer with an optional sign, within 64 bits; nothing else.
bool ParseCounter(const char* begin, const char* end, std::int64_t& value);

} // namespace mirkal::viewer
