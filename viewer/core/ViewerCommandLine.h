#pragma once
#include <optional>
#include <string>
#include <vector>

#include "ChartData.h"
#include "SummaryCommand.h"

namespace mirkal::viewer {

// mirkalview [--help] [--home DIR] [--mode auto|relative|absolute] [--size WxH] [--skip-bad-lines]
//            [--export-csv OUT] [--export-png OUT] [--export-pdf OUT]
//            [--summary] [--summary-format text|json] [--threshold N] [FILE...]
struct ViewerCommandLine {
    bool help = false;
    std::optional<std::string> home;
    int width = 1200; // of an exported picture
    int height = 800;
    OffsetMode mode = OffsetMode::AutomaticMinimum;
    std::optional<std::string> exportCsv;
    std::optional<std::string> exportPng;
    std::optional<std::string> exportPdf;
    SummaryOptions summary;
    bool skipBadLines = false; // pass over bad lines and files, listing them
    std::vector<std::string> files;

    bool exports() const { return exportCsv || exportPng || exportPdf; }
};

// Returns false with a message naming the bad argument.
bool ParseViewerCommandLine(const std::vector<std::string>& arguments, ViewerCommandLine& result,
                            std::string& error);

const char* ViewerUsage();

} // namespace mirkal::viewer
