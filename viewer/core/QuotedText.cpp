/*
 * Renders bad text for messages, cut at a byte limit, with control bytes escaped.
 */
#include "QuotedText.h"

#include <cstdio>

namespace mirkal::viewer {

std::string QuotedText(std::string_view text, std::size_t limit) {
    std::string shown;
    for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            char escaped[5];
            // Five bytes hold \xNN plus the terminator, so byte 9 becomes \x09.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    if (text.size() > limit) shown += "...";
    return shown;
}

} // namespace mirkal::viewer
