#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace mirkal::config {

// Text of a time field ("8:00", "08:00") as a fraction of a day.
std::optional<double> ParsePanelTime(std::string_view text);
// The field's pattern: one or two digits for the hours, a colon, two for
// the minutes, and optionally a colon and two for the seconds. A field whose
// text does not fill it cannot be left.
bool FillsTimePattern(std::string_view text);
inline constexpr std::string_view kEndBeforeStartMessage = "End time can't be less then start time!";

// A stored time as a field shows it: hours and minutes, and the seconds
// when there are any, so that a time the collector reads is shown whole.
std::string PanelTimeText(double fraction);

enum class TimeWindowProblem { None, LeftFieldInvalid, EndInvalid, StartInvalid, EndBeforeStart };

// The check when the focus leaves a time field: the field left first, then
// the end, then the start; equal times are fine.
TimeWindowProblem CheckTimeWindow(std::string_view leftText, std::string_view startText, std::string_view endText);

} // namespace mirkal::config
