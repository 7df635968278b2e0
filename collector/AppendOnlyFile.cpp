#include "collector/AppendOnlyFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace mirkal {
namespace {

std::runtime_error FileError(const char* verb, const std::string& name, int error) {
    return std::runtime_error(std::string("Cannot ") + verb + " file \"" + name + "\". " + std::strerror(error));
}

} // namespace

AppendOnlyFile::AppendOnlyFile(std::string name) : name_(std::move(name)) {
    file_ = std::fopen(name_.c_str(), "ab");
    if (!file_) throw FileError("open", name_, errno);
    // Unbuffered: each Append goes to the system at once and nothing is
    // left in our buffers to be written after a failure.
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

AppendOnlyFile::~AppendOnlyFile() { std::fclose(file_); }

void AppendOnlyFile::Append(std::string_view text) {
    // Where the text will go; -1 where the file has no length (a device).
    const long before = std::fseek(file_, 0, SEEK_END) == 0 ? std::ftell(file_) : -1;
    if (std::fwrite(text.data(), 1, text.size(), file_) == text.size()) return;
    const int error = errno;
    std::clearerr(file_);
    // Cutting a file short needs no free space, so this works on a full disk.
    std::error_code ec;
    if (before >= 0) std::filesystem::resize_file(name_, static_cast<std::uintmax_t>(before), ec);
    throw FileError("write", name_, error);
}

} // namespace mirkal
