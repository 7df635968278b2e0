#include "LogFileText.h"

#include <cerrno>
#include <cstring>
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "Cannot open file \"" + path + "\". " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    // One byte more than the size, so a file that grew since is noticed.
    Reserve(ok ? static_cast<std::size_t>(info.st_size) + 1 : 0);
    if (ok) {
        for (;;) {
            if (length_ + kPadding == capacity_) Reserve(2 * capacity_);
            const ssize_t got = ::read(fd, buffer_.get() + length_, capacity_ - kPadding - length_);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ok = got == 0;
                break;
            }
            length_ += static_cast<std::size_t>(got);
        }
    }
    if (!ok) error = "Cannot read file \"" + path + "\". " + std::strerror(errno);
    ::close(fd);
    std::memset(buffer_.get() + length_, 0, kPadding);
    return ok;
}

} // namespace mirkal::viewer
