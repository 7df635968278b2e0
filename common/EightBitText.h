#pragma once
#include <string>
#include <string_view>
#include <utility>

namespace mirkal {

// 8-bit text (settings, server replies) as valid UTF-8 for places that
// demand it: valid UTF-8 stays as it is, any other byte becomes the Latin-1
// character of that value, as the configurator shows such bytes in the error
// log. Not for anything written back: that keeps its bytes.
std::string EightBitToUtf8(std::string_view bytes);

// The code point of the valid UTF-8 sequence at bytes[at], and its length;
// length 0 when the bytes there are no valid sequence (overlong forms,
// surrogates and values above U+10FFFF included).
std::pair<char32_t, std::size_t> DecodeUtf8(std::string_view bytes, std::size_t at);

} // namespace mirkal
