#include "ViewerApplication.h"

#include <cstdio>
#include <fstream>
#include <iostream>

#include <QApplication>

#include "ChartExporter.h"
#include "CsvExport.h"
#include "HomeDirectory.h"
#include "TChartForm.h"
#include "TransactionLogLoader.h"
#include "ViewerCommandLine.h"

namespace mirkal::viewer {

namespace {

int Fail(const std::string& message) {
    std::cerr << "mirkalview: " << message << '\n';
    return 1;
}

int RunExports(const ViewerCommandLine& line) {
    auto data = std::make_shared<ChartData>();
    const LoadOutcome outcome = TransactionLogLoader(line.mode).Load(line.files, *data);
    if (outcome.error) return Fail(*outcome.error);

    if (line.exportCsv) {
        std::ofstream out(*line.exportCsv, std::ios::binary | std::ios::trunc);
        if (out) WriteCsv(out, *data, line.mode);
        out.close();
        if (!out) return Fail("Cannot write \"" + *line.exportCsv + "\"");
    }
    if (line.exportPng && !ExportChartPng(data, line.mode, QString::fromStdString(*line.exportPng)))
        return Fail("Cannot write \"" + *line.exportPng + "\"");
    if (line.exportPdf && !ExportChartPdf(data, line.mode, QString::fromStdString(*line.exportPdf)))
        return Fail("Cannot write \"" + *line.exportPdf + "\"");
    return 0;
}

} // namespace

int RunViewer(int argc, char** argv) {
    ViewerCommandLine line;
    std::string error;
    if (!ParseViewerCommandLine(std::vector<std::string>(argv + 1, argv + argc), line, error)) {
        std::cerr << "mirkalview: " << error << '\n' << ViewerUsage();
        return 2;
    }
    // Exports draw off screen: they need neither a display nor a window.
    if (line.exports() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("MirkalView"));
    application.setApplicationDisplayName(QStringLiteral("MirkalView"));
    if (line.exports()) return RunExports(line);

    const ProgramDirectories directories = ProgramDirectoriesFor(line.home);
    TChartForm ChartForm(QString::fromStdString(directories.settings), QString::fromStdString(directories.logs));
    if (line.mode == OffsetMode::Relative) ChartForm.tbtnRelative->setChecked(true);
    if (line.mode == OffsetMode::Absolute) ChartForm.tbtnAbs->setChecked(true);
    ChartForm.show();
    return application.exec();
}

} // namespace mirkal::viewer
