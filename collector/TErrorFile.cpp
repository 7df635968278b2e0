#include "TErrorFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace mirkal {

TErrorFile::TErrorFile(std::string fileName, const Clock& clock, const StampFormat& format)
    : FileName_(std::move(fileName)), clock_(clock), format_(format) {}

void TErrorFile::WriteEntry(const std::string& message) {
    std::FILE* file = std::fopen(FileName_.c_str(), "ab");
    if (!file) throw std::runtime_error("Cannot open file \"" + FileName_ + "\". " + std::strerror(errno));
    const std::string entry = format_.Stamp(clock_.Now()) + "\r\n" + message + "\r\n\r\n";
    const bool written = std::fwrite(entry.data(), 1, entry.size(), file) == entry.size();
    const int saved = errno;
    if (std::fclose(file) != 0 || !written)
        throw std::runtime_error("Cannot write file \"" + FileName_ + "\". " + std::strerror(written ? errno : saved));
}

} // namespace mirkal
