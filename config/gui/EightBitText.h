#pragma once
#include <string>
#include <string_view>

#include <QString>

namespace mirkal::config {

// Settings text is 8-bit and goes back to the file byte for byte. Valid UTF-8
// shows as its characters; any other byte b is held as the lone surrogate
// U+DC00+b, which no valid UTF-8 decodes to, so a field left as it was saves
// the bytes it was loaded with. Text typed in is saved as UTF-8.
QString FromSettingsText(std::string_view bytes);
std::string ToSettingsText(const QString& text);

// For reading only (the error log): valid UTF-8 as such, other bytes as the
// Latin-1 characters the Windows-form logs mostly hold.
QString FromLogText(std::string_view bytes);

} // namespace mirkal::config
