#include "collector/TErrorFile.h"

#include "collector/AppendOnlyFile.h"

namespace mirkal {

TErrorFile::TErrorFile(std::string fileName, const Clock& clock, const StampFormat& format)
    : FileName_(std::move(fileName)), clock_(clock), format_(format) {}

void TErrorFile::WriteEntry(const std::string& message) {
    // One write per entry: it is in the file whole or not at all.
    AppendOnlyFile file(FileName_);
    file.Append(format_.Stamp(clock_.Now()) + "\r\n" + message + "\r\n\r\n");
}

} // namespace mirkal
