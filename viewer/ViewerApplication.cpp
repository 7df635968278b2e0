#include "ViewerApplication.h"

#include <csignal>
#include <cstdio>
#include <future>
#include <iostream>
#include <optional>

#include <QApplication>
#include <QFile>

#include "ChartExporter.h"
#include "ChartTitle.h"
#include "ExportTarget.h"
#include "QtNames.h"
#include "QuotedText.h"
#include "common/HomeDirectory.h"
#include "common/ProfileFile.h"
#include "common/Settings.h"
#include "common/SettingsKeys.h"
#include "SystemZone.h"
#include "TChartForm.h"
#include "TRChart.h"
#include "TransactionLogLoader.h"
#include "ViewerCommandLine.h"

namespace mirkal::viewer {

namespace {

int Fail(const std::string& message) {
    std::cerr << "mirkalview: " << message << '\n';
    return 1;
}

// The configured extension of the logs, for refusing an export named like one.
std::string ConfiguredLogExtension(const ViewerCommandLine& line) {
    const ProgramDirectories directories = ProgramDirectoriesFor(line.home);
    const ProfileFile settings =
        ProfileFile::LoadOrEmpty(directories.settings + std::string(keys::kSettingsFileName));
    return ReadCommonSettings(settings, Program::Viewer, directories.logs).LogExtention;
}

// The application object for the exports and the window alike.
void NameApplication() {
    QApplication::setApplicationName(QStringLiteral("MirkalView"));
    QApplication::setApplicationDisplayName(QStringLiteral("MirkalView"));
}

int RunExports(const ViewerCommandLine& line, int& argc, char** argv) {
    ViewState state;
    // By date, as the window's list stands: in the order given, the joins
    // between days out of order would read as restores.
    const std::vector<std::string> files = SortedByDate(line.files);
    state.SetMode(line.mode);
    // The logs are read from the start, on a thread of their own, while Qt
    // starts, the targets are checked and the chart is made; the state is
    // not touched here until the load is over. Reading writes nothing, so
    // it may start before the targets are checked; and it uses no locale,
    // which the application object sets meanwhile. Without a thread to
    // spare the load runs at get().
    std::future<std::optional<std::string>> loading = std::async(
        std::launch::async | std::launch::deferred, [&] { return state.SetSelection(files, line.skipBadLines); });

    QApplication application(argc, argv);
    NameApplication();

    // Checked before anything is written: a forgotten output name takes the
    // first log's place, and writing there would destroy it.
    const std::vector<std::string> extensions = LogExtensions(line.files, ConfiguredLogExtension(line));
    const std::pair<const std::optional<std::string>*, const char*> targets[] = {
        {&line.exportCsv, "CSV export"}, {&line.exportPng, "PNG export"}, {&line.exportPdf, "PDF export"}};
    std::vector<std::string> written;
    for (const auto& [target, what] : targets) {
        if (!*target) continue;
        if (const auto problem = ExportTargetProblem(what, **target, line.files, extensions)) return Fail(*problem);
        if (!QtFileName(**target))
            return Fail(std::string(what) + ": \"" + QuotedText(**target, 200) +
                        "\" is not UTF-8 text, and would be written under another name");
        // Two exports to one file would leave only the last.
        if (ExportTargetProblem(what, **target, written, {})) return Fail("Two exports name \"" + **target + "\"");
        written.push_back(**target);
    }

    std::optional<TRChart> chart;
    if (line.exportPng || line.exportPdf) chart.emplace();

    const std::optional<std::string> failure = loading.get();
    std::cerr << state.LoadNotes();
    if (failure) return Fail(*failure);
    const QString title = ShownText(ChartTitleText(state));

    QString error;
    if (line.exportCsv && !ExportCsv(state, QFile::decodeName(line.exportCsv->c_str()), error))
        return Fail(error.toLocal8Bit().toStdString());
    const QSize size(line.width, line.height);
    if (line.exportPng &&
        !ExportChart(*chart, state, title, QFile::decodeName(line.exportPng->c_str()), size, ChartFormat::Png, error))
        return Fail(error.toLocal8Bit().toStdString());
    if (line.exportPdf &&
        !ExportChart(*chart, state, title, QFile::decodeName(line.exportPdf->c_str()), size, ChartFormat::Pdf, error))
        return Fail(error.toLocal8Bit().toStdString());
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
    // The logs hold local times: read and shown by the system's zone.
    UseSystemZone();
    // The summary is text: no display, no application object.
    if (line.summary.wanted) {
        const int status = RunSummary(line.files, line.summary, std::cout, std::cerr);
        if (status != 0 || !line.exports()) return status;
    }
    // Exports draw off screen: they need neither a display nor a window.
    if (line.exports() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    // Past a file size limit a write fails and the export says so; by
    // default the signal would kill the program and leave a temporary file.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif

    if (line.exports()) return RunExports(line, argc, argv);

    QApplication application(argc, argv);
    NameApplication();

    const ProgramDirectories directories = ProgramDirectoriesFor(line.home);
    TChartForm ChartForm(directories.settings, directories.logs);
    ChartForm.SetSkipBadLines(line.skipBadLines);
    ChartForm.SetMode(line.mode);
    ChartForm.show();
    return application.exec();
}

} // namespace mirkal::viewer
