#pragma once
#include <string>

#include "collector/StampFormat.h"
#include "common/Clock.h"

namespace mirkal {

// Writer of the error log: stamp, message, empty line; the file is open only
// while one entry is written.
class TErrorFile {
public:
    TErrorFile(std::string fileName, const Clock& clock, const StampFormat& format);

    // Throws std::runtime_error when the log cannot be written: a failure
    // with no entry of its own goes to the service's loop, which reports it.
    void WriteEntry(const std::string& message);
    const std::string& FileName() const { return FileName_; }

private:
    std::string FileName_;
    const Clock& clock_;
    const StampFormat& format_;
};

} // namespace mirkal
