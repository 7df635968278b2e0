#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ChartData.h"
#include "LogFileText.h"

namespace mirkal::viewer {

// What one load leaves besides the points.
struct LoadOutcome {
    // How far "Next" moved from the first to the last parsed line of the
    // last file read to its end; empty when no such file.
    std::optional<std::int64_t> nextMove;
    // The first failure, which stopped the load; the points read before it stay.
    std::optional<std::string> error;
};

// Reads one daily log after another and appends their points to the series.
// Each line "hh:mm,oit,ost,oat,next[,active]" becomes one point of every
// series at the file's date plus the line's time.
class LogFileReader {
public:
    explicit LogFileReader(OffsetMode mode) : mode_(mode) {}

    // Appends one file's points. `sharedBase` is the offset of the whole load
    // in absolute mode (0 while not yet set). On failure sets outcome.error
    // and returns false; the points before the bad line stay.
    bool Append(const std::string& path, std::int64_t& sharedBase, ChartData& data, LoadOutcome& outcome);

    // The shared base that reading this file would set in absolute mode: the
    // older of oldest interesting and oldest snapshot of its first parsed
    // line; 0 when it sets none, also when it cannot be read (the load then
    // stops there anyway).
    std::int64_t BaseOfFirstLine(const std::string& path);

private:
    OffsetMode mode_;
    LogFileText text_;
};

// Room for the points of `bytes` of log text. Lines of real logs run to 40
// bytes and more; estimating a little short errs towards a spare
// reservation rather than a second one.
inline std::size_t EstimatedPoints(std::size_t bytes) {
    return bytes / 36 + 1;
}

// Decimal integer with an optional sign, within 64 bits; nothing else.
bool ParseCounter(const char* begin, const char* end, std::int64_t& value);

} // namespace mirkal::viewer
