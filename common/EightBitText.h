#pragma once
#include <string>
#include <string_view>

namespace mirkal {

// 8-bit text (settings, server replies) as valid UTF-8 for places that
// demand it: valid UTF-8 stays as it is, any other byte becomes the Latin-1
// character of that value, as the configurator shows such bytes in the error
// log. Not for anything written back: that keeps its bytes.
std::string EightBitToUtf8(std::string_view bytes);

} // namespace mirkal
