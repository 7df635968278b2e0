/*
 * Gives errno's text as the C library's strerror describes it.
 */
#include "common/SystemErrorText.h"

#include <cstring>

namespace mirkal {

std::string SystemErrorText(int code) { return std::strerror(code); }

} // namespace mirkal
