/*
 * Reads one whole log into a buffer that grows and is kept between files, refusing anything that
 * is not a regular file or is larger than kMaxBytes. Read resets the length, sizes the buffer from
 * the reported size plus one, and reads until a read returns zero, doubling the buffer whenever it
 * fills. Past the open, the text always ends in kPadding NUL bytes.
 */
#include "LogFileText.h"

#include <cstring>
#include <optional>
#include <string>

#include "common/InputFile.h"
#include "common/SystemErrorText.h"

namespace mirkal::viewer {

void LogFileText::Reserve(std::size_t wanted) {
    // Capacity counts the padding, so a buffer that is already large enough is kept, and memory is
    // never given back between files.
    if (wanted + kPadding <= capacity_) return;
    auto grown = std::make_unique_for_overwrite<char[]>(wanted + kPadding);
    // The new bytes are uninitialised, so only the length_ bytes already read are copied over.
    if (length_) std::memcpy(grown.get(), buffer_.get(), length_);
    buffer_ = std::move(grown);
    capacity_ = wanted + kPadding;
}

bool LogFileText::Read(const std::string& path, std::string& error) {
    length_ = 0;
    InputFile file(path);
    if (!file.IsOpen()) {
        error = "Cannot open file \"" + path + "\". " + SystemErrorText(file.Error());
        return false;
    }
    const std::optional<FileFacts> facts = file.Facts();
    bool ok = facts.has_value();
    if (!ok) {
        error = "Cannot read file \"" + path + "\". " + SystemErrorText(file.Error());
    } else if (!facts->regular) {
        error = "\"" + path + "\" is not a regular file";
        ok = false;
    } else if (facts->size > kMaxBytes) {
        error = "\"" + path + "\" holds " + std::to_string(facts->size) +
                " bytes, too many for the log of one database and day (at most " + std::to_string(kMaxBytes) + ")";
        ok = false;
    }
    // One byte more than the size, so a file that grew since is noticed.
    Reserve(ok ? static_cast<std::size_t>(facts->size) + 1 : 0);
    while (ok) {
        // The limit is checked before each read, so a file growing during the read is stopped once
        // it has gone beyond kMaxBytes.
        if (length_ > kMaxBytes) {
            error = "\"" + path + "\" grew beyond " + std::to_string(kMaxBytes) + " bytes while it was read";
            ok = false;
            break;
        }
        // The buffer is full up to the padding. Example: a 100-byte file gets capacity 117; if it
        // grew, the 101st byte fills it (101 + 16 == 117), and Reserve(234) raises capacity to
        // 250.
        if (length_ + kPadding == capacity_) Reserve(2 * capacity_);
        const std::optional<std::size_t> got = file.ReadAt(buffer_.get() + length_, capacity_ - kPadding - length_, length_);
        if (!got) error = "Cannot read file \"" + path + "\". " + SystemErrorText(file.Error());
        // A zero-byte read is the end of the file and keeps ok; a failed read turns it false.
        if (!got || *got == 0) {
            ok = got.has_value();
            break;
        }
        length_ += *got;
    }
    std::memset(buffer_.get() + length_, 0, kPadding);
    return ok;
}

} // namespace mirkal::viewer
