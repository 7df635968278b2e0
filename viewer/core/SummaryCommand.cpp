/*
 * Parses the summary command-line options and runs the summary, turning read or summary failures
 * and write failures into messages and exit code 1.
 */
#include "SummaryCommand.h"

#include <sstream>

#include "LogFileReader.h"
#include "QuotedText.h"
#include "SummaryReport.h"

namespace mirkal::viewer {

int ParseSummaryOption(const std::vector<std::string>& arguments, std::size_t& i, SummaryOptions& options,
                       std::string& error) {
    const std::string& argument = arguments[i];
    if (argument == "--summary") {
        options.wanted = true;
        return 1;
    }
    // Only these two take a value; any other argument is left for other parsers with 0.
    if (argument != "--summary-format" && argument != "--threshold") return 0;
    if (i + 1 >= arguments.size()) {
        error = "Missing value after '" + argument + "'";
        return -1;
    }
    // i moves onto the value, so the caller's next step passes it.
    const std::string& value = arguments[++i];
    if (argument == "--threshold") {
        std::int64_t threshold = 0;
        // Negatives are refused even when ParseCounter accepts them.
        if (!ParseCounter(value.data(), value.data() + value.size(), threshold) || threshold < 0) {
            error = "'" + QuotedText(value) + "' is not a threshold (a whole number, 0 or more)";
            return -1;
        }
        options.threshold = threshold;
        return 1;
    }
    if (value != "text" && value != "json") {
        error = "'" + QuotedText(value) + "' is not a summary format (text or json)";
        return -1;
    }
    // Choosing a format also asks for the summary, so --summary itself is optional then.
    options.wanted = true;
    options.json = value == "json";
    return 1;
}

int RunSummary(const std::vector<std::string>& files, const SummaryOptions& options, std::ostream& out,
               std::ostream& errors) {
    std::vector<DatabaseSummary> summaries;
    std::string error;
    // Any read or summary failure stops before anything reaches out.
    if (!SummarizeLogs(files, options.threshold, summaries, error)) {
        errors << "mirkalview: " << error << '\n';
        return 1;
    }
    // Whole or nothing: a failed write leaves no half of a JSON document.
    std::ostringstream text;
    if (options.json) WriteSummaryJson(text, summaries);
    else WriteSummaryText(text, summaries);
    out << text.str() << std::flush;
    // Flushing before the check makes write errors of a buffered stream show up here.
    if (!out) {
        errors << "mirkalview: Cannot write the summary\n";
        return 1;
    }
    return 0;
}

} // namespace mirkal::viewer
