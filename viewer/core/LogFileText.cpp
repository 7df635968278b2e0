#include "LogFileText.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirkal::viewer {

void LogFileText::Reserve(std::size_t wanted) {
    if (wanted + kPadding <= capacity_) return;
    auto grown = std::make_unique_for_overwrite<char[]>(wanted + kPadding);
    if (length_) std::memcpy(grown.get(), buffer_.get(), length_);
    buffer_ = std::move(grown);
    capacity_ = wanted + kPadding;
}

bool LogFileText::Read(const std::string& path, std::string& error) {
    length_ = 0;
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "Cannot open file \"" + path + "\". " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok) {
        error = "Cannot read file \"" + path + "\". " + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        error = "\"" + path + "\" is not a regular file";
        ok = false;
    } else if (static_cast<std::uint64_t>(info.st_size) > kMaxBytes) {
        error = "\"" + path + "\" holds " + std::to_string(info.st_size) +
                " bytes, too many for the log of one database and day (at most " + std::to_string(kMaxBytes) + ")";
        ok = false;
    }
    // One byte more than the size, so a file that grew since is noticed.
    Reserve(ok ? static_cast<std::size_t>(info.st_size) + 1 : 0);
    while (ok) {
        if (length_ > kMaxBytes) {
            error = "\"" + path + "\" grew beyond " + std::to_string(kMaxBytes) + " bytes while it was read";
            ok = false;
            break;
        }
        if (length_ + kPadding == capacity_) Reserve(2 * capacity_);
        const ssize_t got = ::read(fd, buffer_.get() + length_, capacity_ - kPadding - length_);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = "Cannot read file \"" + path + "\". " + std::strerror(errno);
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        length_ += static_cast<std::size_t>(got);
    }
    ::close(fd);
    std::memset(buffer_.get() + length_, 0, kPadding);
    return ok;
}

} // namespace mirkal::viewer
