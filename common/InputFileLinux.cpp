/*
 * Opens a file read-only on POSIX systems and reports its type, size, identity and write time
 * through FileFacts, or reads its bytes at a given offset. FactsOfPath stats a path without
 * opening it. An InputFile holds one descriptor from construction to destruction. When Facts or
 * ReadAt fails, it records errno in error_ and gives back an empty optional. LocalWriteTime turns
 * the stored write time into local calendar fields.
 */
#include "common/InputFile.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirkal {
namespace {

FileFacts FactsOf(const struct stat& info) {
    FileFacts facts;
    facts.regular = S_ISREG(info.st_mode);
    facts.size = static_cast<std::uint64_t>(info.st_size);
    facts.device = static_cast<std::uint64_t>(info.st_dev);
    facts.index = static_cast<std::uint64_t>(info.st_ino);
    // st_mtim keeps nanoseconds apart from seconds, so both parts are carried over unchanged.
    facts.writtenSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    facts.writtenNanoseconds = static_cast<std::uint32_t>(info.st_mtim.tv_nsec);
    return facts;
}

} // namespace

std::optional<FileFacts> FactsOfPath(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FactsOf(info);
}

LocalDateTime LocalWriteTime(const FileFacts& facts) {
    const std::time_t seconds = static_cast<std::time_t>(facts.writtenSeconds);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // tm counts years from 1900 and months from 0, hence the offsets. Nanoseconds are cut down to
    // whole milliseconds, e.g. 123456789 ns gives 123.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
            static_cast<int>(facts.writtenNanoseconds / 1000000)};
}

// Non-blocking, so that opening a FIFO does not wait for a writer.
InputFile::InputFile(const std::string& path) : handle_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
    // errno is read straight after open, before any other call can overwrite it.
    if (handle_ < 0) error_ = errno;
}

InputFile::~InputFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool InputFile::IsOpen() const { return handle_ >= 0; }

std::optional<FileFacts> InputFile::Facts() {
    struct stat info {};
    if (!IsOpen()) return std::nullopt;
    if (::fstat(static_cast<int>(handle_), &info) != 0) {
        error_ = errno;
        return std::nullopt;
    }
    return FactsOf(info);
}

std::optional<std::size_t> InputFile::ReadAt(char* to, std::size_t size, std::uint64_t offset) {
    if (!IsOpen()) return std::nullopt;
    for (;;) {
        // pread reads at the offset without moving the descriptor's own position. It returns 0 at
        // or past the end of the file. Only an interrupted read (EINTR) is retried.
        const ssize_t got = ::pread(static_cast<int>(handle_), to, size, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno == EINTR) continue;
        error_ = errno;
        return std::nullopt;
    }
}

} // namespace mirkal
