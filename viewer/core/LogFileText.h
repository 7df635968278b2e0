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

    // Gives the platform's reason, with the path in double quotes, on failure.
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
