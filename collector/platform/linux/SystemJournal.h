#pragma once
#include "collector/Journal.h"

namespace mirkal {

// Under systemd (stderr connected to the journal, as $JOURNAL_STREAM tells)
// each notice is one journal entry of priority "info"; otherwise it goes to
// stderr in one write.
class SystemJournal : public Journal {
public:
    SystemJournal();
    void Notice(const std::string& message) override;

private:
    bool native_;
};

} // namespace mirkal
