/*
 * Checks UTF-8 one sequence at a time. Any byte that does not begin a valid sequence becomes the
 * two-byte UTF-8 form of the Latin-1 character with that value.
 */
#include "common/EightBitText.h"

namespace mirkal {

std::pair<char32_t, std::size_t> DecodeUtf8(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        // A stray continuation byte, or a lead of 0xF8 and above, starts no sequence.
        return {0, 0};
    }
    if (at + length > bytes.size()) return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {0, 0};
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // The minimum for each length rejects overlong forms: C0 80 decodes to 0, which is below 0x80,
    // so it counts as invalid.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {0, 0};
    return {value, length};
}

std::string EightBitToUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        if (const std::size_t length = DecodeUtf8(bytes, at).second; length > 0) {
            text.append(bytes.substr(at, length));
            at += length;
            continue;
        }
        const auto b = static_cast<unsigned char>(bytes[at++]);
        // Byte 0xE9 becomes C3 A9, that is 0xC0|3 followed by 0x80|0x29.
        text += static_cast<char>(0xC0 | (b >> 6));
        text += static_cast<char>(0x80 | (b & 0x3F));
    }
    return text;
}

} // namespace mirkal
