#include "TimeWindow.h"

#include "ValueEncoding.h"

namespace mirkal::config {

std::optional<double> ParsePanelTime(std::string_view text) { return ParseTimeOfDay(text); }

bool FillsTimePattern(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon < 1 || colon > 2 || text.size() != colon + 3) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != colon && (text[i] < '0' || text[i] > '9')) return false;
    return true;
}

std::string PanelTimeText(double fraction) { return FormatTimeOfDay(fraction).substr(0, 5); }

TimeWindowProblem CheckTimeWindow(std::string_view leftText, std::string_view startText, std::string_view endText) {
    if (!ParsePanelTime(leftText)) return TimeWindowProblem::LeftFieldInvalid;
    const auto end = ParsePanelTime(endText);
    if (!end) return TimeWindowProblem::EndInvalid;
    const auto start = ParsePanelTime(startText);
    if (!start) return TimeWindowProblem::StartInvalid;
    return *start > *end ? TimeWindowProblem::EndBeforeStart : TimeWindowProblem::None;
}

} // namespace mirkal::config
