#include "CollectorProgram.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "FirebirdCounterSource.h"
#include "HomeDirectory.h"
#include "InertTimer.h"
#include "ServiceInstaller.h"
#include "TMirkalSvc.h"

namespace mirkal {
namespace {

int RunInstaller(const CollectorPlatform& platform, const CollectorOptions& options) {
    const std::unique_ptr<ServiceControl> control = platform.serviceControl(options.home);
    const InstallResult result = options.install ? InstallCollectorService(*control) : UninstallCollectorService(*control);
    if (!options.silent) std::fprintf(result.succeeded ? stdout : stderr, "%s\n", ForTerminal(result.message).c_str());
    return result.succeeded ? 0 : 1;
}

} // namespace

std::string ForTerminal(std::string text) {
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

void ReportFallbacks(const TMirkalSvc& service, const std::function<void(const std::string&)>& report) {
    for (const SettingFallback& fallback : service.Fallbacks()) report(fallback.Message());
}

int EndWith(int status, const SamplingRunner& runner) {
    if (!runner.Running()) return status;
    std::fflush(nullptr);
    std::_Exit(status);
}

int RunOnce(const Clock& clock, SamplingRunner& runner, const ProgramDirectories& directories) {
    firebird::FirebirdCounterSource source;
    StampFormat stampFormat;
    InertTimer timer;
    TMirkalSvc service(clock, timer, source, runner, directories, stampFormat);
    service.ServiceStart();
    ReportFallbacks(service, [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); });
    const SampleNowResult result = service.SampleNow();
    service.ServiceStop();
    if (result.line)
        std::printf("%s\n", result.line->c_str());
    else
        std::fprintf(stderr, "mirkal: %s\n", ForTerminal(result.whyNot).c_str());
    return EndWith(result.line ? 0 : 1, runner);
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
