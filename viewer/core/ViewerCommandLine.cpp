/*
 * Turns the viewer's argument list into a ViewerCommandLine and supplies the usage text. Each
 * argument is first offered to ParseSummaryOption, which may take it and its values. Otherwise it
 * is matched against the viewer's own options, where an option that needs a value consumes the
 * next argument. Anything else that does not start with a dash is a log file. Once the loop ends,
 * the result is checked as a whole: help skips every check, a summary needs files, and files need
 * an export or a summary.
 */
#include "ViewerCommandLine.h"

#include <string_view>

#include "QuotedText.h"

namespace mirkal::viewer {

namespace {

// Small enough to show the axes, large enough for a poster, and far from
// what a picture buffer can hold.
constexpr int kMinSide = 100;
// Both bounds are also quoted in the --size error message, so that message follows any change to
// them.
constexpr int kMaxSide = 10000;

// Only plain decimal digits are taken, with no sign or spaces. The five-digit limit keeps the sum
// below 99999, so it cannot overflow an int before the range check. For example, "0150" gives 150
// and passes, while "50" is parsed but fails the range. `side` is written even when false is
// returned.
bool ParseSide(std::string_view text, int& side) {
    if (text.empty() || text.size() > 5) return false;
    side = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        side = side * 10 + (c - '0');
    }
    return side >= kMinSide && side <= kMaxSide;
}

// The text is split at the first 'x' or 'X'. "1200X800" gives 1200 and 800. "x800" fails on the
// empty width, and "1200x800x3" fails because "800x3" holds a non-digit. Width may already be set
// when the height fails.
bool ParseSize(std::string_view text, int& width, int& height) {
    const auto x = text.find_first_of("xX");
    return x != std::string_view::npos && ParseSide(text.substr(0, x), width) && ParseSide(text.substr(x + 1), height);
}

} // namespace

const char* ViewerUsage() {
    return "Usage: mirkalview [--home DIR] [--mode auto|relative|absolute] [--skip-bad-lines]\n"
           "       mirkalview [--mode auto|relative|absolute] [--size WxH] [--skip-bad-lines]\n"
           "                  [--export-csv OUT] [--export-png OUT] [--export-pdf OUT] LOG...\n"
           "       mirkalview --summary [--summary-format text|json] [--threshold N] LOG...\n"
           "\n"
           "Without log files, opens the viewer's window on the logs of the data\n"
           "directory named in mirkal.ini. With log files, writes them, sorted by the\n"
           "date in their names, as a table, a chart or a summary and exits. An export\n"
           "is never written over a log: a name with the log extension, or one of the\n"
           "logs read, is refused.\n"
           "\n"
           "  --home DIR        directory of mirkal.ini (default: the program's own)\n"
           "  --mode MODE       offset of the counters: auto (as they are), relative\n"
           "                    (to the oldest of each line) or absolute (to the first line)\n"
           "  --export-csv OUT  one row per sample: date-time, label, six values, mark\n"
           "  --export-png OUT  the chart as a picture\n"
           "  --export-pdf OUT  the chart as a PDF page\n"
           "  --size WxH        size of the exported chart in pixels (default 1200x800)\n"
           "  --summary         what happened in each database's logs, as text\n"
           "  --summary-format  text or json (for scripts)\n"
           "  --threshold N     gap whose first crossing the summary tells (default 20000)\n"
           "  --skip-bad-lines  pass over lines (and files) that cannot be read, list\n"
           "                    them and show the rest; without it the first stops the load\n"
           "  --help            this text\n";
}

bool ParseViewerCommandLine(const std::vector<std::string>& arguments, ViewerCommandLine& result,
                            std::string& error) {
    // Clears everything left from an earlier call, so only this argument list shapes the result.
    result = {};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A nonzero count means the argument was a summary option: a negative count ends the parse
        // with false, and a positive one moves to the next argument. Zero passes the argument on
        // to the checks below.
        if (const int taken = ParseSummaryOption(arguments, i, result.summary, error); taken != 0) {
            if (taken < 0) return false;
            continue;
        }
        // Takes the following argument as the value and advances i past it. The value is never
        // checked for a dash, so "--home --mode" stores "--mode" as the home directory. Repeating
        // an option keeps its last value.
        const auto value = [&](std::optional<std::string>& target) {
            if (i + 1 >= arguments.size()) {
                error = "Missing value after '" + argument + "'";
                return false;
            }
            target = arguments[++i];
            return true;
        };
        // Help only sets a flag, so a bad argument after it still fails the parse.
        if (argument == "--help" || argument == "-h") {
            result.help = true;
        } else if (argument == "--size") {
            std::optional<std::string> size;
            if (!value(size)) return false;
            if (!ParseSize(*size, result.width, result.height)) {
                error = "'" + QuotedText(*size) + "' is not a size WxH between " + std::to_string(kMinSide) + "x" +
                        std::to_string(kMinSide) + " and " + std::to_string(kMaxSide) + "x" + std::to_string(kMaxSide);
                return false;
            }
        } else if (argument == "--skip-bad-lines") {
            result.skipBadLines = true;
        } else if (argument == "--home") {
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
                error = "'" + QuotedText(*mode) + "' is not a mode (auto, relative or absolute)";
                return false;
            }
        } else if (argument.size() > 1 && argument[0] == '-' ) {
            error = "Unknown option '" + QuotedText(argument) + "'";
            return false;
        } else {
            result.files.push_back(argument);
        }
    }
    // Returning here lets "--summary --help" succeed with no files.
    if (result.help) return true;
    if (result.summary.wanted && result.files.empty()) {
        error = "--summary needs the log files to summarize";
        return false;
    }
    // Exports or a summary with no files pass this check; only files with neither fail.
    if (!result.files.empty() && !result.exports() && !result.summary.wanted) {
        error = "Log files on the command line need --export-csv, --export-png, --export-pdf or --summary";
        return false;
    }
    return true;
}

} // namespace mirkal::viewer
