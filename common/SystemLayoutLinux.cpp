/*
 * Builds the installed layout once, from directories fixed when the program is compiled, and
 * returns that same object on every call.
 */
#include <mirkal/InstalledLayout.h>

#include "common/HomeDirectory.h"

namespace mirkal {

const InstalledLayout& SystemLayout() {
    static const InstalledLayout layout{MIRKAL_INSTALLED_PROGRAMS_DIR, MIRKAL_INSTALLED_SETTINGS_DIR,
                                        MIRKAL_INSTALLED_LOGS_DIR, MIRKAL_INSTALLED_SHARED_DIR};
    return layout;
}

} // namespace mirkal
