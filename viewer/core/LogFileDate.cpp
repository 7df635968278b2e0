/*
 * Reads the date at the end of a log's name in two ways: LogFileDate reports a bad date with a
 * message, taking the last eight characters of the base name without extension, while SplitLogName
 * silently rejects any name not ending in "_" and eight digits of a valid date, and also returns
 * the part before it.
 */
#include "LogFileDate.h"

#include "common/DateTime.h"
#include "QuotedText.h"
#include "common/ValueEncoding.h"

namespace mirkal::viewer {

namespace {

// Empty text and any non-digit fail with a message quoting the text; at most four digits reach
// here, so the value cannot overflow.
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

std::string_view WithoutExtension(std::string_view name) {
    // Only the last dot ends the name: "a.b.log" becomes "a.b".
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    return name;
}

} // namespace

bool LogFileDate(std::string_view path, double& date, std::string& error) {
    std::string_view name = path;
    if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    name = WithoutExtension(name);
    // Names shorter than eight characters are read as they are: with seven, the day is a single
    // digit; with four or fewer, the empty month part fails.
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

bool SplitLogName(std::string_view name, std::string_view& database, int& day) {
    name = WithoutExtension(name);
    constexpr std::size_t kDateLength = 8;
    // At least one character must stand before the "_", so "_YYYYMMDD" alone is rejected.
    if (name.size() < kDateLength + 2 || name[name.size() - kDateLength - 1] != '_') return false;
    int digits[kDateLength];
    for (std::size_t i = 0; i < kDateLength; ++i) {
        const char c = name[name.size() - kDateLength + i];
        if (c < '0' || c > '9') return false;
        digits[i] = c - '0';
    }
    const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    const int month = digits[4] * 10 + digits[5], dayOfMonth = digits[6] * 10 + digits[7];
    if (!IsValidDate(year, month, dayOfMonth)) return false;
    // The view points into the caller's name and lives only as long as that text.
    database = name.substr(0, name.size() - kDateLength - 1);
    day = int(EncodeDate(year, month, dayOfMonth));
    return true;
}

} // namespace mirkal::viewer
