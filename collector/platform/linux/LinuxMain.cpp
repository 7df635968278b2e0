// The collector's entry on Linux: systemd runs the service in the foreground
// as a Type=notify unit.
#include <malloc.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "collector/CollectorProgram.h"
#include "collector/metrics/PrometheusMetrics.h"
#include "collector/platform/linux/LinuxClock.h"
#include "collector/platform/linux/LinuxEventLoop.h"
#include "collector/platform/linux/LinuxSamplingRunner.h"
#include "collector/platform/linux/LinuxTimer.h"
#include "collector/platform/linux/SdNotifyReporter.h"
#include "collector/platform/linux/SystemJournal.h"
#include "collector/platform/linux/TerminationSignals.h"
#include "collector/TErrorFile.h"
#include "common/HomeDirectory.h"
#include "common/service/SystemdServiceControl.h"
#include "firebird/FirebirdCounterSource.h"

using namespace mirkal;

namespace {

const ServiceHelp kLinuxHelp{
    "Without arguments it runs as the service MirkalSvc in the\n"
    "foreground (systemd Type=notify): SIGTERM or SIGINT stop it, SIGUSR1 pauses\n"
    "and SIGUSR2 continues it.\n",
    "install and enable the systemd unit MirkalSvc.service that\n"
    "                      runs this program",
    "disable and remove that unit",
    "else /etc/mirkal and /var/lib/mirkal when installed in\n"
    "                      /usr/bin, else the directory of this program"};

// The parts of each sampled database; without a loop the runners hand their
// outcomes over only through Finish (a one-off run).
DatabasePartsFactory FirebirdParts(LinuxEventLoop* loop) {
    return {[loop](std::function<void()> onTick) { return std::make_unique<LinuxTimer>(*loop, std::move(onTick)); },
            [loop] { return std::make_unique<LinuxSamplingRunner>(loop); },
            std::make_shared<firebird::FirebirdCounterSource>()};
}

// The service under systemd: its messages on stderr, which systemd keeps in
// the journal.
class SystemdRuntime final : public ServiceRuntime {
public:
    const Clock& WallClock() const override { return clock_; }
    DatabasePartsFactory Parts() override { return FirebirdParts(&loop_); }
    ServiceStatusReporter& Reporter() override { return reporter_; }
    Journal& Notices() override { return journal_; }
    void Report(const std::string& message) override { std::fprintf(stderr, "%s\n", message.c_str()); }
    void Run(const std::function<bool(ControlRequest)>& onControl,
             const std::function<void(const char*)>& onFailure) override {
        loop_.Run(onControl, onFailure);
    }

    // The Prometheus endpoint when MetricsAddress names one. An address that
    // cannot be served is reported to the journal and the error log, and the
    // collector samples without it.
    std::unique_ptr<SamplingMetrics> Configured(const CollectorConfig& config) override {
        // A hundred sampling threads would each get a malloc arena of their
        // own; two shared ones keep the resident memory small.
        if (config.common.SampleAllDatabases) mallopt(M_ARENA_MAX, 2);
        if (config.common.MetricsAddress.empty()) return nullptr;
        try {
            return std::make_unique<PrometheusMetrics>(config.common.MetricsAddress);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "mirkal: %s\n", e.what());
            try {
                StampFormat stampFormat;
                TErrorFile(config.ErrorFileName(), clock_, stampFormat).WriteEntry(e.what());
            } catch (const std::exception&) {
                // The journal has it.
            }
            return nullptr;
        }
    }

private:
    // First: it blocks the control signals before the client library, a
    // sampling or the metrics endpoint can start threads of their own.
    LinuxEventLoop loop_;
    LinuxClock clock_;
    SdNotifyReporter reporter_;
    SystemJournal journal_;
};

int RunService(const CollectorOptions& options, const ProgramDirectories& directories) {
    SystemdRuntime runtime;
    return RunCollector(runtime, options, directories);
}

int RunOnceHere(const ProgramDirectories& directories) {
    // No event loop, so no blocked signals: Ctrl-C and SIGTERM end a sampling
    // that hangs on an unresponsive server.
    EndProcessOnTerminationSignals();
    LinuxClock clock;
    return RunOnce(clock, FirebirdParts(nullptr), directories);
}

std::unique_ptr<ServiceControl> SystemdControl(const std::optional<std::string>& homeOption) {
    return std::make_unique<SystemdServiceControl>(CollectorServiceOptions(ExecutablePath(), homeOption));
}

} // namespace

int main(int argc, char** argv) {
    return RunCollectorProgram(argc, argv, {kLinuxHelp, SystemdControl, RunService, RunOnceHere});
}
