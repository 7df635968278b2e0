#include "collector/AppendOnlyFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace mirkal {
namespace {

Failed FileError(const char* verb, const std::string& name, int error) {
    return Failed{std::string("Cannot ") + verb + " file \"" + name + "\". " + std::strerror(error)};
}

} // namespace

Outcome<std::unique_ptr<AppendOnlyFile>> AppendOnlyFile::Open(std::string name) {
    std::FILE* file = std::fopen(name.c_str(), "ab");
    if (!file) return FileError("open", name, errno);
    // Unbuffered: each Append goes to the system at once and nothing is
    // left in our buffers to be written after a failure.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return std::unique_ptr<AppendOnlyFile>(new AppendOnlyFile(std::move(name), file));
}

AppendOnlyFile::~AppendOnlyFile() { std::fclose(file_); }

Status AppendOnlyFile::Append(std::string_view text) {
    // Where the text will go; -1 where the file has no length (a device).
    const long before = std::fseek(file_, 0, SEEK_END) == 0 ? std::ftell(file_) : -1;
    if (std::fwrite(text.data(), 1, text.size(), file_) == text.size()) return {};
    const int error = errno;
    std::clearerr(file_);
    // Cutting a file short needs no free space, so this works on a full disk.
    std::error_code ec;
    if (before >= 0) std::filesystem::resize_file(name_, static_cast<std::uintmax_t>(before), ec);
    return FileError("write", name_, error);
}

} // namespace mirkal
