#include "common/HomeDirectory.h"

namespace mirkal {

// A Windows copy keeps its files beside itself wherever it is installed:
// no programs directory counts as the installed one.
const InstalledLayout& SystemLayout() {
    static const InstalledLayout layout{};
    return layout;
}

} // namespace mirkal
