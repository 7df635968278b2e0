#include "TransactionLogLoader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CounterSample.h"
#include "LogFileDate.h"

namespace mirkal::viewer {

namespace {

// A log line averages some 40 bytes; reserving by size avoids regrowing the
// seven columns while a year of logs is read.
constexpr std::size_t kBytesPerLineEstimate = 36;

std::string Quoted(const char* begin, const char* end) {
    return "'" + std::string(begin, end) + "'";
}

std::string Where(const std::string& path, std::size_t lineIndex) {
    return " (line " + std::to_string(lineIndex + 1) + " of \"" + path + "\")";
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

LoadOutcome TransactionLogLoader::Load(const std::vector<std::string>& paths, ChartData& data) {
    data.clear();
    LoadOutcome outcome;
    std::int64_t sharedBase = 0;
    for (const std::string& path : paths)
        if (!LoadLogFile(path, sharedBase, data, outcome)) break;
    return outcome;
}

bool TransactionLogLoader::ReadWholeFile(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "Cannot open file \"" + path + "\". " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    std::size_t filled = 0;
    if (ok) {
        // Grows as it reads: a log the collector appends to may be longer by now.
        buffer_.resize(static_cast<std::size_t>(info.st_size) + 4096);
        for (;;) {
            if (filled == buffer_.size()) buffer_.resize(buffer_.size() * 2);
            const ssize_t got = ::read(fd, buffer_.data() + filled, buffer_.size() - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ok = got == 0;
                break;
            }
            filled += static_cast<std::size_t>(got);
        }
    }
    if (!ok) error = "Cannot read file \"" + path + "\". " + std::strerror(errno);
    ::close(fd);
    buffer_.resize(filled);
    return ok;
}

bool TransactionLogLoader::LoadLogFile(const std::string& path, std::int64_t& sharedBase, ChartData& data,
                                       LoadOutcome& outcome) {
    std::string error;
    double fileDate = 0;
    if (!LogFileDate(path, fileDate, error)) {
        outcome.error = error + " (file \"" + path + "\")";
        return false;
    }
    if (!ReadWholeFile(path, error)) {
        outcome.error = error;
        return false;
    }
    data.reserve(data.size() + buffer_.size() / kBytesPerLineEstimate + 1);

    std::int64_t offset = 0;
    bool firstLine = true;
    TCounterSample first, previous, current;

    const char* p = buffer_.data();
    const char* const end = p + buffer_.size();
    for (std::size_t lineIndex = 0; p < end; ++lineIndex) {
        const char* lineBegin = p;
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r') ++lineEnd;
        p = lineEnd + 1;
        if (lineEnd < end && *lineEnd == '\r' && p < end && *p == '\n') ++p;
        if (lineEnd == lineBegin) continue;

        const auto fail = [&](std::string message) {
            outcome.error = std::move(message) + Where(path, lineIndex);
            return false;
        };

        // Time text, then three values each ended by a comma; the last comma
        // separates next transaction and the count of active ones.
        const char* timeEnd = FindComma(lineBegin, lineEnd);
        const char* rest = timeEnd ? timeEnd + 1 : lineEnd;
        if (!timeEnd) timeEnd = lineEnd;
        current = TCounterSample{};
        std::int64_t* leading[3] = {&current.OldestInteresting, &current.OldestSnapshot, &current.OldestActive};
        for (std::int64_t* target : leading) {
            const char* comma = FindComma(rest, lineEnd);
            const char* valueEnd = comma ? comma : rest; // no comma: the value is empty
            if (!ParseCounter(rest, valueEnd, *target))
                return fail(Quoted(rest, valueEnd) + " is not a valid integer value");
            if (comma) rest = comma + 1;
        }
        const char* comma = FindComma(rest, lineEnd);
        const char* nextEnd = comma ? comma : lineEnd;
        if (!ParseCounter(rest, nextEnd, current.NextTransaction))
            return fail(Quoted(rest, nextEnd) + " is not a valid integer value");
        if (comma && !ParseCounter(comma + 1, lineEnd, current.ActiveCount))
            return fail(Quoted(comma + 1, lineEnd) + " is not a valid integer value");

        const std::int64_t older = std::min(current.OldestInteresting, current.OldestSnapshot);
        if (mode_ == OffsetMode::Relative) offset = older;
        if (firstLine) {
            first = current;
            previous = current;
            firstLine = false;
            if (mode_ == OffsetMode::Absolute) {
                if (sharedBase == 0) sharedBase = older;
                offset = sharedBase;
            }
        }

        const int minutes = ParseTimeText(lineBegin, timeEnd);
        if (minutes < 0) return fail(Quoted(lineBegin, timeEnd) + " is not a valid time");

        data.x.push_back(fileDate + minutes / 1440.0);
        data.y[kOldest].push_back(static_cast<double>(current.OldestInteresting - offset));
        data.y[kOldestSnapshot].push_back(static_cast<double>(current.OldestSnapshot - offset));
        data.y[kOldestActive].push_back(static_cast<double>(current.OldestActive - offset));
        data.y[kNext].push_back(static_cast<double>(current.NextTransaction - offset));
        data.y[kRealActive].push_back(static_cast<double>(current.ActiveCount));
        data.y[kNextDynamic].push_back(static_cast<double>(current.NextTransaction - previous.NextTransaction));
        data.startsFile.push_back(lineIndex == 0 ? 1 : 0);
        previous = current;
    }
    if (!firstLine) outcome.nextMove = current.NextTransaction - first.NextTransaction;
    return true;
}

} // namespace mirkal::viewer
