/*
 * Converts between bytes and QString for settings and log text. Decode walks the bytes, taking
 * each decoded UTF-8 sequence as one character and handing any byte that does not decode to a
 * mapper chosen by the caller. FromSettingsText maps such a byte b to U+DC00+b, and ToSettingsText
 * turns U+DC80..U+DCFF back into bytes 0x80..0xFF, so loaded text goes back unchanged. FromLogText
 * maps stray bytes to the Latin-1 characters of the same value and has no way back.
 */
#include "EightBitText.h"

#include "common/EightBitText.h"

namespace mirkal::config {
namespace {

template <typename OtherByte>
QString Decode(std::string_view bytes, OtherByte other) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    // Example: the bytes 'A', 0xFF. 'A' decodes with length 1. A lone 0xFF is never valid UTF-8,
    // so it goes to other, giving U+DCFF for settings or U+00FF for the log.
    for (std::size_t at = 0; at < bytes.size();) {
        const auto [value, length] = mirkal::DecodeUtf8(bytes, at);
        if (length == 0) {
            text += other(static_cast<unsigned char>(bytes[at]));
            ++at;
            continue;
        }
        // A code point above the Basic Multilingual Plane needs a surrogate pair, which fromUcs4
        // builds; any other fits one QChar.
        if (value >= 0x10000) {
            const char32_t units[] = {value};
            text += QString::fromUcs4(units, 1);
        } else {
            text += QChar(static_cast<char16_t>(value));
        }
        at += length;
    }
    return text;
}

// Standard UTF-8 in 1 to 4 bytes. Example: U+00E9 is below 0x800, so it gives 0xC0|0x03 = 0xC3,
// then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& bytes, char32_t value) {
    if (value < 0x80) {
        bytes += static_cast<char>(value);
    } else if (value < 0x800) {
        bytes += static_cast<char>(0xC0 | (value >> 6));
        bytes += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        bytes += static_cast<char>(0xE0 | (value >> 12));
        bytes += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | (value >> 18));
        bytes += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (value & 0x3F));
    }
}

} // namespace

QString FromSettingsText(std::string_view bytes) {
    // A stray byte 0x93 becomes U+DC93, which ToSettingsText writes back as 0x93.
    return Decode(bytes, [](unsigned char b) { return QChar(static_cast<char16_t>(0xDC00 + b)); });
}

QString FromLogText(std::string_view bytes) {
    return Decode(bytes, [](unsigned char b) { return QChar(static_cast<char16_t>(b)); });
}

std::string ToSettingsText(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // A proper surrogate pair is one character and gets its 4-byte UTF-8 form. The bounds test
        // makes a high surrogate at the very end fall through to the other branches.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            AppendUtf8(bytes, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
            bytes += static_cast<char>(unit - 0xDC00);
        } else {
            // Other lone surrogates cannot come from a file; kept as their
            // three bytes rather than dropped.
            AppendUtf8(bytes, unit);
        }
    }
    return bytes;
}

} // namespace mirkal::config
