#include "ErrorLogWatch.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sys/stat.h>

#include "DateTime.h"

namespace mirkal::config {
namespace {

// Last-write time as a local date-time value, to the millisecond.
bool LastWriteTime(const std::string& path, double& value) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    std::tm local{};
    const std::time_t seconds = st.st_mtim.tv_sec;
    if (!::localtime_r(&seconds, &local)) return false;
    LocalDateTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.millisecond = static_cast<int>(st.st_mtim.tv_nsec / 1000000);
    value = ToDateTimeValue(t);
    return true;
}

} // namespace

ErrorLogContent ReadErrorLog(const std::string& path) {
    ErrorLogContent content;
    std::ifstream in(path, std::ios::binary);
    if (!in) return content;
    std::string all;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) all.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        content.status = ErrorLogContent::Status::Failed;
        content.error = "Cannot read \"" + path + "\": " + std::strerror(errno);
        return content;
    }
    content.status = ErrorLogContent::Status::Read;
    std::size_t start = 0;
    while (start < all.size()) {
        auto nl = all.find('\n', start);
        std::string line = all.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        content.lines.push_back(std::move(line));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return content;
}

ErrorLogWatch::ErrorLogWatch(std::string path, const Clock& clock)
    : path_(std::move(path)), clock_(clock), stamp_(ToDateTimeValue(clock.Now())) {}

bool ErrorLogWatch::Poll() {
    double written = 0;
    // A missing file, or one whose time cannot be read, is no change.
    if (!LastWriteTime(path_, written)) return false;
    if (!(written > stamp_)) return false;
    stamp_ = ToDateTimeValue(clock_.Now());
    return true;
}

} // namespace mirkal::config
