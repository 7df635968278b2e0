#include "CollectorProgram.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "InertTimer.h"
#include "ProfileFile.h"
#include "ServiceInstaller.h"
#include "SettingsKeys.h"
#include "TMirkalSvc.h"

namespace mirkal {
namespace {

int RunInstaller(const CollectorPlatform& platform, const CollectorOptions& options) {
    const std::unique_ptr<ServiceControl> control = platform.serviceControl(options.home);
    const InstallResult result = options.install ? InstallCollectorService(*control) : UninstallCollectorService(*control);
    if (!options.silent) std::fprintf(result.succeeded ? stdout : stderr, "%s\n", ForTerminal(result.message).c_str());
    return result.succeeded ? 0 : 1;
}

// One sample now of every enabled database, each on its own thread.
int RunOnceForAll(const Clock& clock, const DatabasePartsFactory& parts, const ProgramDirectories& directories,
                  StampFormat& stampFormat) {
    const EachOnceResult each = AllDatabasesService::SampleEachOnce(clock, parts, directories, stampFormat);
    for (const std::string& note : each.notes) std::fprintf(stderr, "%s\n", note.c_str());
    bool all = !each.results.empty();
    // Each line names its database: "[DB3] server, database: 09:05,...".
    for (size_t i = 0; i < each.results.size(); ++i) {
        const SampleNowResult& result = each.results[i];
        if (result.line)
            std::printf("%s: %s\n", each.databases[i].c_str(), result.line->c_str());
        else
            std::fprintf(stderr, "mirkal: %s: %s\n", each.databases[i].c_str(), ForTerminal(result.whyNot).c_str());
        all = all && result.line.has_value();
    }
    if (each.results.empty())
        std::fprintf(stderr, "mirkal: No database is enabled in %s%s\n", directories.settings.c_str(),
                     std::string(keys::kSettingsFileName).c_str());
    return EndWith(all ? 0 : 1, each.leftSamplingsBehind);
}

} // namespace

std::string ForTerminal(std::string text) {
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

int EndWith(int status, bool leftSamplingsBehind) {
    if (!leftSamplingsBehind) return status;
    std::fflush(nullptr);
    std::_Exit(status);
}

CommonSettings ReadCollectorCommonSettings(const ProgramDirectories& directories) {
    const ProfileFile ini = ProfileFile::LoadOrEmpty(directories.settings + std::string(keys::kSettingsFileName));
    return ReadCommonSettings(ini, Program::Collector, directories.logs);
}

int RunOnce(const Clock& clock, const DatabasePartsFactory& parts, const ProgramDirectories& directories) {
    StampFormat stampFormat;
    if (ReadCollectorCommonSettings(directories).SampleAllDatabases)
        return RunOnceForAll(clock, parts, directories, stampFormat);
    const std::unique_ptr<CounterSource> source = parts.source();
    const std::unique_ptr<SamplingRunner> runner = parts.runner();
    InertTimer timer;
    TMirkalSvc service(clock, timer, *source, *runner, directories, stampFormat);
    service.ServiceStart();
    ReportFallbacks(service, [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); });
    const SampleNowResult result = service.SampleNow();
    service.ServiceStop();
    if (result.line)
        std::printf("%s\n", result.line->c_str());
    else
        std::fprintf(stderr, "mirkal: %s\n", ForTerminal(result.whyNot).c_str());
    return EndWith(result.line ? 0 : 1, runner->Running());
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
