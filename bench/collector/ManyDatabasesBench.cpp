// 100 databases on the private loopback server: one round of the collector's
// concurrent sampling against 100 bare attachments made one after another;
// then the real collector with 100 databases and its metrics endpoint: its
// resident memory and its CPU time per sampling.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "collector/Collector.h"
#include "collector/platform/linux/LinuxSamplingRunner.h"
#include "firebird/FirebirdCounterSource.h"
#include "tests/collector/CollectorFakes.h"
#include "tests/firebird/FirebirdTestServer.h"
#include "tests/support/LoopbackHttp.h"

// posix_spawn passes environ on, so the spawned collector inherits this process's environment.
extern char** environ;

using namespace mirkal;
using namespace mirkal::testing;
using Steady = std::chrono::steady_clock;

namespace {

// Sets the number of database copies and config sections, and is the divisor for per-attachment
// CPU.
constexpr int kDatabases = 100;

// Converts a steady-clock span to seconds as a double.
double Seconds(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

// A field of /proc/<pid>/status in kB.
long StatusKb(pid_t pid, const std::string& field) {
    // rfind with position 0 is a prefix test. stol skips the blanks and stops at " kB", so "VmRSS:
    // 12345 kB" gives 12345. The Threads field has no unit and gives the plain count.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    // The result is -1 when the field is absent or the process has gone.
    return -1;
}

// User plus system CPU time of a process, in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The command name in parentheses may contain spaces, so parsing starts two characters after
    // the last ')'. f[0] is then the state field, which makes f[11] and f[12] the user and system
    // clock ticks.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> f((std::istream_iterator<std::string>(fields)), {});
    // Dividing by clock ticks per second converts the ticks to seconds.
    return (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Counts newline-ended lines across every .tmd file in the data directory; main reads these lines
// as samplings written.
size_t LoggedLines(const TempHome& home) {
    size_t lines = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home.Dir()))
        if (entry.path().extension() == ".tmd") {
            const std::string text = home.Read(entry.path().filename().string());
            lines += static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        }
    return lines;
}

} // namespace

int main() {
    const auto server = FirebirdTestServer::FromEnvironment();
    if (!server) {
        std::fprintf(stderr, "no private Firebird server: run bench/collector/run-many-databases.sh\n");
        return 1;
    }
    // One database created, copied 99 times while the server does not hold it.
    std::vector<std::string> paths;
    paths.push_back(server->NewDatabasePath("many"));
    CreateDatabase(server->Connection(paths[0]).ConnectionString(), "SYSDBA", server->password);
    for (int i = 1; i < kDatabases; ++i) {
        paths.push_back(server->NewDatabasePath("many"));
        std::filesystem::copy_file(paths[0], paths.back());
    }

    const int metricsPort = FreeLoopbackPort();
    TempHome home;
    // Lines end in CR LF, and the metrics endpoint listens on a loopback port that was found free.
    // Database sections are numbered from DB1, and each uses AccessMethod 1 with its own copied
    // file.
    std::string ini = "[Common]\r\nSampleAllDatabases=1\r\nMetricsAddress=127.0.0.1:" + std::to_string(metricsPort) +
                      "\r\nDataPath=" + home.Dir() + "\r\n";
    for (int i = 0; i < kDatabases; ++i)
        ini += "[DB" + std::to_string(i + 1) + "]\r\nEnabled=1\r\nServerName=" + server->ServerName() +
               "\r\nDatabaseName=" + paths[i] + "\r\nAccessMethod=1\r\nUserName=SYSDBA\r\nPassword=" +
               server->password + "\r\n";
    home.WriteIni(ini);

    // Best of three rounds each, so that a busy moment of the machine counts less.
    FakeClock clock;
    StampFormat stamps;
    const DatabasePartsFactory parts{nullptr, [] { return std::make_unique<LinuxSamplingRunner>(nullptr); },
                                     std::make_shared<firebird::FirebirdCounterSource>()};
    // Each minimum starts huge, so the first attempt's value always replaces it.
    double round = 1e9;
    double sequential = 1e9;
    size_t written = 0;
    double attachCpu = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto start = Steady::now();
        // The config is read afresh on every attempt, and the round covers all databases once.
        const auto each = SampleEachOnce(ReadCollectorConfig(home.Dir()), clock, parts, stamps);
        round = std::min(round, Seconds(Steady::now() - start));
        // Assigned rather than minimised, so this is the OK count of the last attempt.
        written = static_cast<size_t>(
            std::count_if(each.results.begin(), each.results.end(), [](auto& r) { return r.Ok(); }));
        start = Steady::now();
        const double cpuBefore = CpuSeconds(getpid());
        // Each temporary TestAttachment is made and dropped in turn before the next begins.
        for (const auto& path : paths)
            TestAttachment(server->Connection(path).ConnectionString(), "SYSDBA", server->password);
        sequential = std::min(sequential, Seconds(Steady::now() - start));
        // This process's CPU over all attachments, in ms per attachment: 0.25 s over 100 gives 2.5
        // ms.
        attachCpu = std::min(attachCpu, (CpuSeconds(getpid()) - cpuBefore) * 1000.0 / kDatabases);
    }
    std::printf("one round of %d databases (collector, concurrent): %.3f s, %zu lines\n", kDatabases, round, written);
    std::printf("%d bare attachments one after another:            %.3f s\n", kDatabases, sequential);
    // A value below 1 means the concurrent round beat the sequential attachments.
    std::printf("round / sequential attachments:                    %.2f\n", round / sequential);

    // The real collector: 100 databases every 2 seconds, metrics served.
    for (const auto& entry : std::filesystem::directory_iterator(home.Dir()))
        if (entry.path().extension() == ".tmd") std::filesystem::remove(entry.path());
    std::vector<std::string> args = {MIRKAL_EXECUTABLE, "--home", home.Dir(), "--interval", "2"};
    std::vector<char*> argv;
    // The pointers point into args, so args must outlive the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 1;
    // Lets the collector start before the baseline is taken, so its start-up CPU and lines are
    // left out.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double cpuBefore = CpuSeconds(pid);
    const size_t linesBefore = LoggedLines(home);
    // At a 2-second interval, 12 seconds is about six rounds; the lines written meanwhile are
    // taken as the number of samplings.
    std::this_thread::sleep_for(std::chrono::seconds(12));
    const auto scrape = HttpGet(metricsPort, "/metrics");
    const double cpu = CpuSeconds(pid) - cpuBefore;
    const size_t samplings = LoggedLines(home) - linesBefore;
    // Read before the kill, because the /proc entries vanish once the process is reaped.
    const long rss = StatusKb(pid, "VmRSS");
    const long peak = StatusKb(pid, "VmHWM");
    const long threads = StatusKb(pid, "Threads");
    kill(pid, SIGTERM);
    // Reaps the child so that it does not linger as a zombie.
    waitpid(pid, nullptr, 0);

    std::printf("collector with %d databases and the exposer: resident %.1f MiB (peak %.1f MiB, goal under 16), "
                "%ld threads\n",
                kDatabases, rss / 1024.0, peak / 1024.0, threads);
    // The ternary guards against division by zero when no line was written, and a failed scrape
    // reports 0 bytes.
    std::printf("CPU per sampling: %.2f ms over %zu samplings (a bare attachment: %.2f ms); one scrape %zu bytes\n",
                samplings ? cpu * 1000.0 / static_cast<double>(samplings) : 0.0, samplings, attachCpu,
                scrape ? scrape->size() : 0);
    for (const auto& path : paths) std::filesystem::remove(path);
    return 0;
}
