#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "common/Outcome.h"

namespace mirkal {

// A file opened for appending at its end, created when missing. Each Append
// lands whole or not at all: after a short or failed write (a full disk) the
// file is cut back to its length before it, so no later text is ever glued
// to a fragment.
class AppendOnlyFile {
public:
    // Fails naming the file and the system's reason.
    static Outcome<std::unique_ptr<AppendOnlyFile>> Open(std::string name);
    ~AppendOnlyFile();
    AppendOnlyFile(const AppendOnlyFile&) = delete;
    AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

    // Fails naming the file and the system's reason.
    Status Append(std::string_view text);
    const std::string& Name() const { return name_; }

private:
    AppendOnlyFile(std::string name, std::FILE* file) : name_(std::move(name)), file_(file) {}

    std::string name_;
    std::FILE* file_ = nullptr;
};

} // namespace mirkal
