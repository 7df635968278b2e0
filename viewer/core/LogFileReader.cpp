#include "LogFileReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "common/CounterSample.h"
#include "common/InputFile.h"
#include "LocalZone.h"
#include "LogFileDate.h"
#include "QuotedText.h"
#include "common/ValueEncoding.h"

namespace mirkal::viewer {

namespace {

std::string Where(const std::string& path, std::size_t lineIndex) {
    return " (line " + std::to_string(lineIndex + 1) + " of \"" + path + "\")";
}

// What is wrong besides the value: a torn or joined line has too few or
// too many fields, which the value's own message does not tell.
std::string FieldCount(const char* lineBegin, const char* lineEnd) {
    const auto fields = std::count(lineBegin, lineEnd, ',') + 1;
    if (fields == 5 || fields == 6) return {};
    return ": the line has " + std::to_string(fields) + (fields == 1 ? " field" : " fields") + ", not 5 or 6";
}

const char* FindComma(const char* begin, const char* end) {
    const void* comma = std::memchr(begin, ',', static_cast<std::size_t>(end - begin));
    return comma ? static_cast<const char*>(comma) : nullptr;
}

// "hh:mm", "h:mm" and longer texts cut to their first five characters
// ("09:05:30" is read as 09:05). Gives minutes since midnight, or -1.
int ParseTimeText(const char* begin, const char* end) {
    char text[5];
    std::size_t length = 0;
    if (end - begin >= 2 && begin[1] == ':') text[length++] = '0';
    for (const char* p = begin; p < end && length < 5; ++p) text[length++] = *p;
    if (length != 5 || text[2] != ':') return -1;
    for (int i : {0, 1, 3, 4})
        if (text[i] < '0' || text[i] > '9') return -1;
    const int hours = (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
    if (hours > 23 || minutes > 59) return -1;
    return hours * 60 + minutes;
}

} // namespace

bool ParseCounter(const char* p, const char* end, std::int64_t& value) {
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    if (p == end) return false;
    std::uint64_t magnitude = 0;
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    for (; p < end; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - '0';
        if (digit > 9) return false;
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

namespace {

// The common line, "hh:mm,n,n,n,n,n" with its line end, read in one pass.
// Anything unusual (a long number, a sign other than '-', blanks, seconds
// that are not two digits...) returns nullptr and the checked reader below
// decides. Relies on the NUL padding after the text.
inline std::uint64_t LoadWord(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Up to eight digits at once: counts the leading digits of the word and
// converts them with three multiplications (little-endian byte order).
inline unsigned LeadingDigits(std::uint64_t word) {
    const std::uint64_t nonDigit =
        ((word - 0x3030303030303030ull) | (word + 0x4646464646464646ull)) & 0x8080808080808080ull;
    return nonDigit ? static_cast<unsigned>(__builtin_ctzll(nonDigit)) / 8 : 8;
}

inline std::uint64_t ConvertDigits(std::uint64_t word, unsigned count) {
    std::uint64_t v = (word - 0x3030303030303030ull) << (8 * (8 - count));
    v = (v * 10) + (v >> 8);
    v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
         (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
        32;
    return v;
}

inline bool IsDigit(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c) - 48u) <= 9u; }

inline bool FastNumber(const char*& p, std::int64_t& value) {
    const bool negative = *p == '-';
    p += negative;
    std::uint64_t word = LoadWord(p);
    unsigned count = LeadingDigits(word);
    if (count == 0) return false;
    std::uint64_t magnitude = ConvertDigits(word, count);
    p += count;
    if (count == 8 && IsDigit(*p)) { // most counters end within eight digits
        word = LoadWord(p);
        count = LeadingDigits(word);
        if (count == 8) return false; // sixteen digits or more: the checked reader decides
        if (count) {
            static constexpr std::uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
            magnitude = magnitude * kPowers[count] + ConvertDigits(word, count);
            p += count;
        }
    }
    value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

[[gnu::always_inline]] inline const char* ParseLineFast(const char* p, const char* end, int& minutes, TCounterSample& sample) {
    int hours;
    if (IsDigit(p[0]) && p[1] == ':') {
        hours = p[0] - '0';
        p += 2;
    } else if (IsDigit(p[0]) && IsDigit(p[1]) && p[2] == ':') {
        hours = (p[0] - '0') * 10 + (p[1] - '0');
        p += 3;
    } else {
        return nullptr;
    }
    if (!IsDigit(p[0]) || !IsDigit(p[1])) return nullptr;
    const int mins = (p[0] - '0') * 10 + (p[1] - '0');
    p += 2;
    if (p[0] == ':' && IsDigit(p[1]) && IsDigit(p[2])) p += 3; // seconds are dropped
    if (*p++ != ',' || hours > 23 || mins > 59) return nullptr;
    minutes = hours * 60 + mins;

    std::int64_t* fields[4] = {&sample.OldestInteresting, &sample.OldestSnapshot, &sample.OldestActive,
                               &sample.NextTransaction};
    for (int i = 0; i < 3; ++i)
        if (!FastNumber(p, *fields[i]) || *p++ != ',') return nullptr;
    if (!FastNumber(p, sample.NextTransaction)) return nullptr;
    sample.ActiveCount = 0;
    if (*p == ',' && !FastNumber(++p, sample.ActiveCount)) return nullptr;
    if (*p == '\r') {
        ++p;
        if (*p == '\n') ++p;
    } else if (*p == '\n') {
        ++p;
    } else if (p != end) {
        return nullptr;
    }
    return p;
}

// The full rules, with a message naming the bad text: the time is the text
// before the first comma, three values each end at a comma, and the last
// comma, if any, separates next transaction and the count of active ones.
bool ParseLineChecked(const char* lineBegin, const char* lineEnd, int& minutes, TCounterSample& current,
                      std::string& error) {
    const auto BadInteger = [&](const char* begin, const char* end) {
        return InvalidIntegerMessage(QuotedText(std::string_view(begin, static_cast<std::size_t>(end - begin)))) +
               FieldCount(lineBegin, lineEnd);
    };
    const char* timeEnd = FindComma(lineBegin, lineEnd);
    const char* rest = timeEnd ? timeEnd + 1 : lineEnd;
    if (!timeEnd) timeEnd = lineEnd;
    current = TCounterSample{};
    std::int64_t* leading[3] = {&current.OldestInteresting, &current.OldestSnapshot, &current.OldestActive};
    for (std::int64_t* target : leading) {
        const char* comma = FindComma(rest, lineEnd);
        const char* valueEnd = comma ? comma : rest; // no comma: the value is empty
        if (!ParseCounter(rest, valueEnd, *target)) {
            error = BadInteger(rest, valueEnd);
            return false;
        }
        if (comma) rest = comma + 1;
    }
    const char* comma = FindComma(rest, lineEnd);
    const char* nextEnd = comma ? comma : lineEnd;
    if (!ParseCounter(rest, nextEnd, current.NextTransaction)) {
        error = BadInteger(rest, nextEnd);
        return false;
    }
    if (comma && !ParseCounter(comma + 1, lineEnd, current.ActiveCount)) {
        error = BadInteger(comma + 1, lineEnd);
        return false;
    }
    minutes = ParseTimeText(lineBegin, timeEnd);
    if (minutes < 0) {
        error = InvalidTimeMessage(QuotedText(std::string_view(lineBegin, timeEnd)));
        return false;
    }
    return true;
}

} // namespace

namespace {

// Parses the non-empty line at `p`; gives the start of the next line, or
// nullptr with a message naming the bad text.
inline const char* ParseLine(const char* p, const char* end, int& minutes, TCounterSample& sample,
                             std::string& error, const char*& next) {
    if ((next = ParseLineFast(p, end, minutes, sample))) return next;
    const char* lineEnd = p;
    while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r') ++lineEnd;
    next = lineEnd < end ? lineEnd + ((*lineEnd == '\r' && lineEnd[1] == '\n') ? 2 : 1) : end;
    return ParseLineChecked(p, lineEnd, minutes, sample, error) ? next : nullptr;
}

// The part of a log's name before its date: lines of one database and
// consecutive days continue one another.
std::string_view SourcePart(std::string_view path) {
    if (const auto slash = path.find_last_of("/\\"); slash != std::string_view::npos) path.remove_prefix(slash + 1);
    return path.substr(0, path.rfind('_'));
}

// Points gathered a few hundred at a time and appended column by column:
// appending each value to its column on its own costs about a third of
// the parsing, as every append loads and stores the column's end.
class PointBatch {
public:
    explicit PointBatch(LogSamples& samples) : samples_(samples) {}
    void Add(double x, const TCounterSample& sample, std::uint32_t line) {
        x_[size_] = x;
        counters_[kCounterOldest][size_] = sample.OldestInteresting;
        counters_[kCounterOldestSnapshot][size_] = sample.OldestSnapshot;
        counters_[kCounterOldestActive][size_] = sample.OldestActive;
        counters_[kCounterNext][size_] = sample.NextTransaction;
        counters_[kCounterActive][size_] = sample.ActiveCount;
        line_[size_] = line;
        if (++size_ == kSize) Flush();
    }
    void Flush() {
        samples_.x.insert(samples_.x.end(), x_, x_ + size_);
        for (std::size_t c = 0; c < kCounterCount; ++c)
            samples_.counters[c].insert(samples_.counters[c].end(), counters_[c], counters_[c] + size_);
        samples_.line.insert(samples_.line.end(), line_, line_ + size_);
        size_ = 0;
    }

private:
    static constexpr std::size_t kSize = 256;
    LogSamples& samples_;
    std::size_t size_ = 0;
    double x_[kSize];
    std::int64_t counters_[kCounterCount][kSize];
    std::uint32_t line_[kSize];
};

bool IsNotRegularFile(const std::string& path) {
    const std::optional<FileFacts> facts = FactsOfPath(path);
    return facts && !facts->regular;
}

} // namespace

LinePlacer::LinePlacer(const LocalZone& zone, double fileDate, double floor)
    : zone_(zone), fileDate_(fileDate), floor_(floor) {
    localMidnight_ = PositionSeconds(fileDate);
    // Offsets stay within a day of UTC; without a change two days around
    // the file's day every line has one place, a constant away.
    exact_ = zone.ChangesBetween(localMidnight_ - 2 * kSecondsPerDay, localMidnight_ + 3 * kSecondsPerDay).empty();
    if (exact_) offsetDays_ = double(zone.OffsetAt(localMidnight_)) / kSecondsPerDay;
    fast_ = exact_ && floor == -std::numeric_limits<double>::infinity();
}

double LinePlacer::PlaceOther(int minutes, bool& setBack) {
    if (fast_ && previousMinutes_ >= 0) previous_ = Natural(previousMinutes_);
    double x;
    if (exact_) {
        x = Natural(minutes);
    } else {
        // A repeated hour occurs twice: the first occurrence not before the
        // line above, so the second pass follows the first. A skipped hour
        // does not occur: read as if the clock had not yet gone forward.
        const std::int64_t local = localMidnight_ + std::int64_t(minutes) * 60;
        const std::vector<std::int64_t> occurrences = zone_.Occurrences(local);
        std::int64_t utc = occurrences.empty() ? local - zone_.OffsetAt(local - kSecondsPerDay) : occurrences.back();
        for (std::int64_t candidate : occurrences)
            if (candidate >= previousUtc_) {
                utc = candidate;
                break;
            }
        previousUtc_ = utc;
        x = double(utc) / kSecondsPerDay;
    }
    // A clock set back: this line and the rest of the file follow the line above.
    x += shift_;
    setBack = x < previous_;
    if (setBack) {
        shift_ += previous_ - x;
        x = previous_;
    }
    previous_ = x;
    previousMinutes_ = minutes;
    fast_ = exact_ && shift_ == 0 && x >= floor_;
    return std::max(x, floor_);
}

double FollowingFloor(const LogSamples& samples, const std::string& path) {
    // Follows the last line of the day before of the same database.
    if (!samples.files.empty() && !samples.x.empty() && SourcePart(samples.files.back().path) == SourcePart(path))
        return samples.x.back();
    return -std::numeric_limits<double>::infinity();
}

bool LogFileReader::Append(const std::string& path, LogSamples& samples) {
    std::string error;
    double fileDate = 0;
    if (!LogFileDate(path, fileDate, error)) {
        error += IsNotRegularFile(path) ? " (\"" + path + "\" is not a regular file)"
                                        : " (the name of \"" + path + "\" does not end in a date YYYYMMDD)";
        return FileFailed(path, error, samples);
    }
    if (!text_.Read(path, error)) return FileFailed(path, error, samples);
    if (const std::size_t needed = samples.size() + EstimatedPoints(text_.size()); needed > samples.x.capacity())
        samples.reserve(std::max(needed, 2 * samples.x.capacity()));
    LinePlacer placer(zone_, fileDate, FollowingFloor(samples, path));
    samples.files.push_back({path, samples.size(), false});
    bool setBackNoted = false;

    TCounterSample current;
    PointBatch batch(samples);
    const char* p = text_.begin();
    const char* const end = text_.end();
    for (std::size_t lineIndex = 0; p < end; ++lineIndex) {
        if (*p == '\r' || *p == '\n') { // an empty line
            p += (*p == '\r' && p[1] == '\n') ? 2 : 1;
            continue;
        }
        int minutes = 0;
        const char* next = nullptr;
        if (!ParseLine(p, end, minutes, current, error, next)) {
            if (!skipBadLines_) {
                batch.Flush();
                samples.error = error + Where(path, lineIndex);
                return false;
            }
            samples.Skip({path, lineIndex + 1, error});
            p = next;
            continue;
        }
        p = next;
        bool setBack = false;
        batch.Add(placer.Place(minutes, setBack), current, std::uint32_t(lineIndex));
        if (setBack && !setBackNoted) {
            setBackNoted = true;
            samples.clockSetBack.push_back({path, lineIndex + 1, kClockSetBackNote});
        }
    }
    batch.Flush();
    samples.files.back().complete = true;
    return true;
}

bool LogFileReader::FileFailed(const std::string& path, const std::string& error, LogSamples& samples) const {
    if (!skipBadLines_) {
        samples.error = error;
        return false;
    }
    samples.Skip({path, 0, error});
    return true;
}

} // namespace mirkal::viewer

namespace mirkal::viewer {

const char* ParseLogLine(const char* p, const char* end, int& minutes, TCounterSample& sample, std::string& error) {
    const char* next = nullptr;
    return ParseLine(p, end, minutes, sample, error, next);
}

} // namespace mirkal::viewer
