#include "collector/TErrorFile.h"

#include <stdexcept>

#include "collector/AppendOnlyFile.h"

namespace mirkal {

TErrorFile::TErrorFile(std::string fileName, const Clock& clock, const StampFormat& format)
    : FileName_(std::move(fileName)), clock_(clock), format_(format) {}

void TErrorFile::WriteEntry(const std::string& message) {
    // One write per entry: it is in the file whole or not at all.
    const Outcome<std::unique_ptr<AppendOnlyFile>> file = AppendOnlyFile::Open(FileName_);
    if (!file.Ok()) throw std::runtime_error(file.Why());
    const Status written = file.Value()->Append(format_.Stamp(clock_.Now()) + "\r\n" + message + "\r\n\r\n");
    if (!written.Ok()) throw std::runtime_error(written.Why());
}

} // namespace mirkal
