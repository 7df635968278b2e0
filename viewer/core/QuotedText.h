#pragma once
#include <string>
#include <string_view>

namespace mirkal::viewer {

// Bad text as a message shows it: at most `limit` bytes (a longer text ends
// in "..."), control bytes escaped as \xNN, other bytes as they are.
std::string QuotedText(std::string_view text, std::size_t limit = 40);

} // namespace mirkal::viewer
