#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace mirkal {

// A file opened for appending at its end, created when missing. Each Append
// lands whole or not at all: after a short or failed write (a full disk) the
// file is cut back to its length before it, so no later text is ever glued
// to a fragment.
class AppendOnlyFile {
public:
    // Throws std::runtime_error naming the file when it cannot be opened.
    explicit AppendOnlyFile(std::string name);
    ~AppendOnlyFile();
    AppendOnlyFile(const AppendOnlyFile&) = delete;
    AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

    // Throws std::runtime_error naming the file and the system's reason.
    void Append(std::string_view text);
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    std::FILE* file_ = nullptr;
};

} // namespace mirkal
