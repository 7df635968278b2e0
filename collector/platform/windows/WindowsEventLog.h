#pragma once
#include <string>

#include "collector/Journal.h"

namespace mirkal {

// An error event in the Windows event log under `source`; the collector's
// last resort when even its error log cannot be written.
void WriteEventLogError(const std::string& source, const std::string& text);

// The service's journal on Windows: each notice one information event
// under `source`.
class EventLogJournal : public Journal {
public:
    explicit EventLogJournal(std::string source) : source_(std::move(source)) {}
    void Notice(const std::string& message) override;

private:
    std::string source_;
};

} // namespace mirkal
