#include "ViewerCommandLine.h"

namespace mirkal::viewer {

const char* ViewerUsage() {
    return "Usage: mirkalview [--home DIR] [--mode auto|relative|absolute]\n"
           "                  [--export-csv OUT] [--export-png OUT] [--export-pdf OUT] [FILE...]\n";
}

bool ParseViewerCommandLine(const std::vector<std::string>& arguments, ViewerCommandLine& result,
                            std::string& error) {
    result = {};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const auto value = [&](std::optional<std::string>& target) {
            if (i + 1 >= arguments.size()) {
                error = "Missing value after '" + argument + "'";
                return false;
            }
            target = arguments[++i];
            return true;
        };
        if (argument == "--home") {
            if (!value(result.home)) return false;
        } else if (argument == "--export-csv") {
            if (!value(result.exportCsv)) return false;
        } else if (argument == "--export-png") {
            if (!value(result.exportPng)) return false;
        } else if (argument == "--export-pdf") {
            if (!value(result.exportPdf)) return false;
        } else if (argument == "--mode") {
            std::optional<std::string> mode;
            if (!value(mode)) return false;
            if (*mode == "auto") result.mode = OffsetMode::AutomaticMinimum;
            else if (*mode == "relative") result.mode = OffsetMode::Relative;
            else if (*mode == "absolute") result.mode = OffsetMode::Absolute;
            else {
                error = "'" + *mode + "' is not a mode (auto, relative or absolute)";
                return false;
            }
        } else if (argument.size() > 1 && argument[0] == '-' ) {
            error = "Unknown option '" + argument + "'";
            return false;
        } else {
            result.files.push_back(argument);
        }
    }
    if (!result.files.empty() && !result.exports()) {
        error = "Log files on the command line need --export-csv, --export-png or --export-pdf";
        return false;
    }
    return true;
}

} // namespace mirkal::viewer
