#pragma once
#include <string>

namespace mirkal {

// The system's journal, for notices that an administrator reads there too.
class Journal {
public:
    virtual ~Journal() = default;
    // One notice, possibly of several lines; never throws.
    virtual void Notice(const std::string& message) = 0;
};

} // namespace mirkal
