#pragma once
#include <string>
#include <vector>

#include "CounterSource.h"

namespace mirkal::testing {

// Keeps every error entry that a sampling reports.
class RecordingErrorSink : public SamplingErrorSink {
public:
    std::vector<std::string> entries;
    void SamplingFailed(const std::string& message) override { entries.push_back(message); }
};

} // namespace mirkal::testing
