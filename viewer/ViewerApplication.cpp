#include "ViewerApplication.h"

#include <cstdio>
#include <fstream>
#include <iostream>

#include <QApplication>
#include <QFile>

#include "ChartExporter.h"
#include "ChartTitle.h"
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
    ViewState state;
    // By date, as the window's list stands: in the order given, the joins
    // between days out of order would read as restores.
    const std::vector<std::string> files = SortedByDate(line.files);
    state.SetMode(line.mode);
    if (const auto error = state.SetSelection(files)) return Fail(*error);
    const QString title = QString::fromLocal8Bit(ChartTitleText(state));

    if (line.exportCsv) {
        std::ofstream out(*line.exportCsv, std::ios::binary | std::ios::trunc);
        if (out) WriteCsv(out, state.Databases(), line.mode);
        out.close();
        if (!out) return Fail("Cannot write \"" + *line.exportCsv + "\"");
    }
    const QSize size(line.width, line.height);
    if (line.exportPng && !ExportChart(state, title, QFile::decodeName(line.exportPng->c_str()), size, ChartFormat::Png))
        return Fail("Cannot write \"" + *line.exportPng + "\"");
    if (line.exportPdf && !ExportChart(state, title, QFile::decodeName(line.exportPdf->c_str()), size, ChartFormat::Pdf))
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
    if (line.help) {
        std::cout << ViewerUsage();
        return 0;
    }
    // The summary is text: no display, no application object.
    if (line.summary.wanted) {
        const int status = RunSummary(line.files, line.summary, std::cout, std::cerr);
        if (status != 0 || !line.exports()) return status;
    }
    // Exports draw off screen: they need neither a display nor a window.
    if (line.exports() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("MirkalView"));
    application.setApplicationDisplayName(QStringLiteral("MirkalView"));
    if (line.exports()) return RunExports(line);

    const ProgramDirectories directories = ProgramDirectoriesFor(line.home);
    TChartForm ChartForm(QString::fromStdString(directories.settings), QString::fromStdString(directories.logs));
    ChartForm.SetMode(line.mode);
    ChartForm.show();
    return application.exec();
}

} // namespace mirkal::viewer
