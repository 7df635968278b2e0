#include "collector/CollectorProgram.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "collector/ServiceInstaller.h"
#include "collector/TErrorFile.h"
#include "collector/TMirkalSvc.h"

namespace mirkal {
namespace {

int RunInstaller(const CollectorPlatform& platform, const CollectorOptions& options) {
    const std::unique_ptr<ServiceControl> control = platform.serviceControl(options.home);
    const InstallResult result = options.install ? InstallCollectorService(*control) : UninstallCollectorService(*control);
    if (!options.silent) std::fprintf(result.succeeded ? stdout : stderr, "%s\n", ForTerminal(result.message).c_str());
    return result.succeeded ? 0 : 1;
}

// A sampling that still hangs is not waited for: everything produced is
// already written whole. Its thread is inside the client library, whose
// exit handlers would wait for it or pull the library from under it, so the
// process ends here without them.
int EndWith(int status, bool leftSamplingsBehind) {
    if (!leftSamplingsBehind) return status;
    std::fflush(nullptr);
    std::_Exit(status);
}

// Starts the service, reports it and runs the loop until stopped; the notes
// of the start are reported once it has ended, well or not.
bool RunControlled(ServiceRuntime& runtime, ControlledService& service, const std::vector<std::string>& notes) {
    ServiceController controller(service, runtime.Reporter());
    bool started = true;
    try {
        controller.Start();
    } catch (const std::exception& e) {
        started = false;
        for (const std::string& note : notes) runtime.Report(note);
        runtime.Report(std::string("Service failed on start: ") + e.what());
    }
    if (started) {
        for (const std::string& note : notes) runtime.Report(note);
        runtime.Run([&controller](ControlRequest request) { return controller.Handle(request); },
                    [&runtime](const char* message) { runtime.Report(message); });
    }
    runtime.Stopped(started);
    return started;
}

} // namespace

std::string ForTerminal(std::string text) {
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

int RunCollector(ServiceRuntime& runtime, const CollectorOptions& options, const ProgramDirectories& directories) {
    std::optional<CollectorConfig> config;
    try {
        config = ReadCollectorConfig(directories, options.interval);
    } catch (const std::exception& e) {
        // The start fails with it, as the service manager expects.
        TMirkalSvc failed(e.what());
        return RunControlled(runtime, failed, {}) ? 0 : 1;
    }
    StampFormat stampFormat;
    const std::unique_ptr<SamplingMetrics> metrics = runtime.Configured(*config);
    Collector collector(*config, runtime.WallClock(), runtime.Parts(), stampFormat, metrics.get(),
                        &runtime.Notices());
    TMirkalSvc service(collector);
    const bool ran = RunControlled(runtime, service, config->StartNotes());
    return EndWith(ran ? 0 : 1, service.LeftSamplingsBehind());
}

int RunOnce(const Clock& clock, const DatabasePartsFactory& parts, const ProgramDirectories& directories) {
    const CollectorConfig config = ReadCollectorConfig(directories);
    for (const std::string& note : config.StartNotes()) std::fprintf(stderr, "%s\n", note.c_str());
    if (config.databases.empty()) {
        std::fprintf(stderr, "mirkal: %s\n", config.WhyNoDatabase().c_str());
        return 1;
    }
    StampFormat stampFormat;
    const OnceResult once = SampleEachOnce(config, clock, parts, stampFormat);
    // With every database sampled, each line names its database:
    // "[DB3] server, database: 09:05,...".
    const bool named = config.common.SampleAllDatabases;
    bool all = true;
    for (size_t i = 0; i < once.results.size(); ++i) {
        const Outcome<std::string>& result = once.results[i];
        const std::string name = named ? config.databases[i].Title() + ": " : "";
        if (result.Ok())
            std::printf("%s%s\n", name.c_str(), result.Value().c_str());
        else
            std::fprintf(stderr, "mirkal: %s%s\n", name.c_str(), ForTerminal(result.Why()).c_str());
        all = all && result.Ok();
    }
    return EndWith(all ? 0 : 1, once.leftSamplingsBehind);
}

int RunCollectorProgram(int argc, char** argv, const CollectorPlatform& platform) {
    const ParsedCommandLine parsed = ParseCollectorCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s\n%s", parsed.error.c_str(), CollectorUsage("mirkal", platform.help).c_str());
        return 2;
    }
    const CollectorOptions& options = parsed.options;
    if (options.help) {
        std::fputs(CollectorUsage("mirkal", platform.help).c_str(), stdout);
        return 0;
    }
    // Error-log stamps use the locale's date and time formats.
    std::setlocale(LC_ALL, "");
    // --home, $MIRKAL_HOME, the system's layout of an installed copy, or the
    // executable's directory.
    const ProgramDirectories directories = ProgramDirectoriesFor(options.home);
    try {
        if (options.install || options.uninstall) return RunInstaller(platform, options);
        if (options.once) return platform.runOnce(directories);
        return platform.runService(options, directories);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirkal: %s\n", e.what());
        return 1;
    }
}

} // namespace mirkal
