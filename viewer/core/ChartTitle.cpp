#include "ChartTitle.h"

#include <algorithm>
#include <string_view>

#include "QuotedText.h"

namespace mirkal::viewer {

namespace {

// "server, database" of a log's name: the part before the date, split at its
// first underscore (host names have none, database names may).
std::string SourceOf(const std::string& path) {
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    name = name.substr(0, name.rfind('.'));
    const auto dateStart = name.rfind('_');
    if (dateStart == std::string::npos) return QuotedText(name);
    name.resize(dateStart);
    const auto split = name.find('_');
    if (split == std::string::npos) return QuotedText(name);
    return QuotedText(name.substr(0, split)) + ", " + QuotedText(name.substr(split + 1));
}

} // namespace

namespace {

// The name of a log up to its date, on which alone SourceOf depends.
std::string_view Undated(std::string_view path) {
    path.remove_prefix(path.find_last_of("/\\") + 1);
    return path.substr(0, std::min(path.rfind('.'), path.size()));
}

std::string TitleOf(const std::vector<std::string>& paths, std::optional<AxisRange> time) {
    std::vector<std::string> sources;
    std::string_view previous;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // The days of one database come together: a year is one source,
        // found without quoting every day's name (a live view titles it at
        // every line).
        const std::string_view name = Undated(paths[i]);
        if (i > 0 && name.substr(0, name.rfind('_')) == previous.substr(0, previous.rfind('_'))) continue;
        previous = name;
        if (std::string source = SourceOf(paths[i]); std::find(sources.begin(), sources.end(), source) == sources.end())
            sources.push_back(std::move(source));
    }
    std::string title;
    for (std::size_t i = 0; i < sources.size() && i < 3; ++i) title += (i ? "; " : "") + sources[i];
    if (sources.size() > 3) title += "; ...";
    if (!time) return title;
    const std::string from = DateText(time->lower), to = DateText(time->upper);
    title += (title.empty() ? "" : ": ") + (from == to ? from : from + " - " + to);
    return title;
}

} // namespace

std::string ChartTitleText(const std::vector<std::string>& paths, const ChartData& data) {
    if (data.empty()) return TitleOf(paths, std::nullopt);
    const auto [first, last] = std::minmax_element(data.x.begin(), data.x.end());
    return TitleOf(paths, AxisRange{*first, *last});
}

std::string ChartTitleText(const ViewState& state) {
    std::vector<std::string> paths;
    for (const DatabaseView& view : state.Databases()) paths.insert(paths.end(), view.paths.begin(), view.paths.end());
    return TitleOf(paths, state.DataTimeRange());
}

} // namespace mirkal::viewer
