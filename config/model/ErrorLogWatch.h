#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Clock.h"

namespace mirkal::config {

// Which file a piece was read from: a log replaced under its name is
// another file.
struct ErrorLogFileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const ErrorLogFileId&) const = default;
};

// A piece of the error log: the bytes [begin, end) of the file as it was
// read, the file then size bytes long. A piece starts at the start of a line
// (unless one line is longer than the piece) and never ends between the CR
// and the LF of a line break.
struct ErrorLogPiece {
    enum class Status {
        Read,
        // Missing, or not to be opened right now.
        Unavailable,
        // Opened but not read; error says why.
        Failed,
        // Not the file the earlier pieces came from (another file, or a
        // shorter one), or more was added than one piece holds: read the
        // tail anew.
        Replaced,
    };
    Status status = Status::Unavailable;
    std::string bytes;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::uint64_t size = 0;
    ErrorLogFileId file;
    std::string error;
};

inline constexpr const char* kNoErrorsLine = "There were no any errors yet.";

// The last `limit` bytes of the log (all of a shorter one).
ErrorLogPiece ReadErrorLogTail(const std::string& path, std::uint64_t limit);
// Up to `limit` bytes before `before`, of the file the earlier pieces came from.
ErrorLogPiece ReadErrorLogBefore(const std::string& path, const ErrorLogFileId& file, std::uint64_t before,
                                 std::uint64_t limit);
// What was added after `from` to the file the earlier pieces came from.
ErrorLogPiece ReadErrorLogAdded(const std::string& path, const ErrorLogFileId& file, std::uint64_t from,
                                std::uint64_t limit);

// The lines of a piece as the page shows them, without their line breaks,
// one LF between them; endsWithBreak tells whether the last line was whole.
std::string ErrorLogLines(std::string_view bytes, bool& endsWithBreak);

// Notices when the collector has written to its error log since the last
// look: the file's last-write time is compared with a stamp that moves to
// "now" on every change seen.
class ErrorLogWatch {
public:
    ErrorLogWatch(std::string path, const Clock& clock);
    // True when the file's last-write time is later than the stamp; the
    // stamp then becomes the current time.
    bool Poll();
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    const Clock& clock_;
    double stamp_;
};

} // namespace mirkal::config
