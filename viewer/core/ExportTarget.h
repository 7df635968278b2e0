#pragma once
#include <optional>
#include <string>
#include <vector>

namespace mirkal::viewer {

// Why an export must not be written to `target`, or nothing: it is one of
// the logs it reads (the same file, also through a link or another name),
// or its name ends in a log extension (an export named like a log would be
// listed and read as one, or a log name put where the export's belongs).
// `what` names the export in the message ("CSV export").
std::optional<std::string> ExportTargetProblem(const std::string& what, const std::string& target,
                                               const std::vector<std::string>& inputs,
                                               const std::vector<std::string>& logExtensions);

// The extensions of `paths` and `configured`, without dots, each once.
std::vector<std::string> LogExtensions(const std::vector<std::string>& paths, const std::string& configured);

} // namespace mirkal::viewer
