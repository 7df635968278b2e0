/*
 * Checks and formats the time fields of the settings window. Parsing and formatting go through
 * ParseTimeOfDay and FormatTimeOfDay. FillsTimePattern checks only the shape of the text, while
 * CheckTimeWindow checks the values and the order of start and end.
 */
#include "TimeWindow.h"

#include "common/ValueEncoding.h"

namespace mirkal::config {

std::optional<double> ParsePanelTime(std::string_view text) { return ParseTimeOfDay(text); }

bool FillsTimePattern(std::string_view text) {
    const auto colon = text.find(':');
    // The colon must be at index 1 or 2: "8:00" has it at 1, "08:00" at 2.
    if (colon == std::string_view::npos || colon < 1 || colon > 2) return false;
    // The seconds form, for example "08:00:15": colon at 2, size 2 + 6 = 8, and a second colon at
    // index 5.
    const bool seconds = text.size() == colon + 6 && text[colon + 3] == ':';
    if (text.size() != colon + 3 && !seconds) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != colon && !(seconds && i == colon + 3) && (text[i] < '0' || text[i] > '9')) return false;
    return true;
}

std::string PanelTimeText(double fraction) {
    const std::string text = FormatTimeOfDay(fraction);
    // The part from index 6 on is read as the seconds. When it is "00", only the first five
    // characters are kept: "08:30:00" shows as "08:30".
    return text.substr(6) == "00" ? text.substr(0, 5) : text;
}

TimeWindowProblem CheckTimeWindow(std::string_view leftText, std::string_view startText, std::string_view endText) {
    if (!ParsePanelTime(leftText)) return TimeWindowProblem::LeftFieldInvalid;
    const auto end = ParsePanelTime(endText);
    if (!end) return TimeWindowProblem::EndInvalid;
    const auto start = ParsePanelTime(startText);
    if (!start) return TimeWindowProblem::StartInvalid;
    // Only a start strictly after the end is refused, so a start equal to the end gives None.
    return *start > *end ? TimeWindowProblem::EndBeforeStart : TimeWindowProblem::None;
}

} // namespace mirkal::config
