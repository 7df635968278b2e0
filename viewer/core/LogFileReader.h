#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "CounterSample.h"
#include "LogSamples.h"
#include "LogFileText.h"

namespace mirkal::viewer {

// Reads one daily log after another and appends their counters. Each line
// "hh:mm,oit,ost,oat,next[,active]" becomes one point at the file's date
// plus the line's time.
class LogFileReader {
public:
    // Appends one file's points. On failure sets samples.error naming the
    // file and the line, and returns false; the points before the bad line stay.
    bool Append(const std::string& path, LogSamples& samples);

private:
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
