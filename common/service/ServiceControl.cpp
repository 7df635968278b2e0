/*
 * Renders a ServiceError for display: refusals verbatim, a blank zero code generically, else code
 * and description.
 */
#include "common/service/ServiceControl.h"

namespace mirkal {

std::string ServiceError::Text() const {
    if (refusal) return description;
    if (code == 0 && description.empty()) return "A call to an OS function failed";
    return "System Error.  Code: " + std::to_string(code) + ".\r\n" + description;
}

} // namespace mirkal
