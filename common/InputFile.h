#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/DateTime.h"

namespace mirkal {

// What the system tells of a file.
struct FileFacts {
    bool regular = false; // a plain file: no directory, FIFO or device
    std::uint64_t size = 0;
    // Which file it is, whatever its name: two names of one file agree.
    std::uint64_t device = 0, index = 0;
    // Last written, in seconds and nanoseconds since 1970 (UTC).
    std::int64_t writtenSeconds = 0;
    std::uint32_t writtenNanoseconds = 0;
};

// The facts of the file `path` names (a link is followed); nothing when it
// cannot be looked at.
std::optional<FileFacts> FactsOfPath(const std::string& path);

// When the file was last written, in the system's local time.
LocalDateTime LocalWriteTime(const FileFacts& facts);

// A file opened for reading, closed with the object. Opening never waits:
// a FIFO without a writer opens at once, and reads as empty.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool IsOpen() const;
    // 0 while every step went well, else the system error code of the one
    // that failed (SystemErrorText).
    int Error() const { return error_; }
    // The open file's facts; nothing (Error() set) when they cannot be read.
    std::optional<FileFacts> Facts();
    // Up to `size` bytes from `offset` into `to`: how many, 0 at the end;
    // nothing (Error() set) on failure.
    std::optional<std::size_t> ReadAt(char* to, std::size_t size, std::uint64_t offset);

private:
    std::intptr_t handle_; // the system's: a descriptor or a handle
    int error_ = 0;
};

} // namespace mirkal
