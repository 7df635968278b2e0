#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace mirkal::viewer {

// The whole text of one log, read into a buffer that is kept for the next
// file. The text is followed by kPadding NUL bytes, so a parser may look
// ahead a whole word without bounds checks.
class LogFileText {
public:
    static constexpr std::size_t kPadding = 16;
    // A day of one database sampled every second, with every counter at its
    // longest, stays below 12 MB; anything much larger is no log.
    static constexpr std::size_t kMaxBytes = 64u << 20;

    // Reads regular files only (a FIFO would wait for a writer forever, a
    // device never ends) of at most kMaxBytes. Gives the reason, with the
    // path in double quotes, on failure.
    bool Read(const std::string& path, std::string& error);

    const char* begin() const { return buffer_.get(); }
    const char* end() const { return buffer_.get() + length_; }
    std::size_t size() const { return length_; }

private:
    void Reserve(std::size_t wanted);

    // Reading into one small buffer that stays in the cache is cheaper than
    // mapping each file: mapping and unmapping cost more than the copy.
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t length_ = 0;
};

} // namespace mirkal::viewer
