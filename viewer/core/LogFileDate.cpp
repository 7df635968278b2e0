#include "LogFileDate.h"

#include "DateTime.h"
#include "QuotedText.h"
#include "ValueEncoding.h"

namespace mirkal::viewer {

namespace {

bool ParseDatePart(std::string_view text, int& value, std::string& error) {
    value = 0;
    bool ok = !text.empty();
    for (char c : text) {
        if (c < '0' || c > '9') {
            ok = false;
            break;
        }
        value = value * 10 + (c - '0');
    }
    if (!ok) error = InvalidIntegerMessage(QuotedText(text));
    return ok;
}

} // namespace

bool LogFileDate(std::string_view path, double& date, std::string& error) {
    std::string_view name = path;
    if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    if (name.size() > 8) name.remove_prefix(name.size() - 8);

    int year = 0, month = 0, day = 0;
    if (!ParseDatePart(name.substr(0, 4), year, error)) return false;
    if (!ParseDatePart(name.size() > 4 ? name.substr(4, 2) : std::string_view{}, month, error)) return false;
    if (!ParseDatePart(name.size() > 6 ? name.substr(6, 2) : std::string_view{}, day, error)) return false;
    if (!IsValidDate(year, month, day)) {
        error = "Invalid argument to date encode";
        return false;
    }
    date = EncodeDate(year, month, day);
    return true;
}

} // namespace mirkal::viewer
