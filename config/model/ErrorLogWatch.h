#pragma once
#include <string>
#include <vector>

#include "Clock.h"

namespace mirkal::config {

struct ErrorLogContent {
    enum class Status { Read, Unavailable, Failed };
    Status status = Status::Unavailable;
    std::vector<std::string> lines;
    std::string error;
};

inline constexpr const char* kNoErrorsLine = "There were no any errors yet.";

// The whole error log, one entry per line. A file that is missing or cannot
// be opened right now is Unavailable; a failure later while reading, Failed.
ErrorLogContent ReadErrorLog(const std::string& path);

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
