/*
 * Tests the systemd backend: turning `systemctl show` output into a state and a start type,
 * driving a fake systemctl script through SystemdServiceControl with a temporary unit directory,
 * the time limit RunProgram puts on a child program, and how the collector's home reaches the unit
 * file. The fixture points the script at files in its temp dir through environment variables. The
 * tests read the "calls" file for the logged arguments and write the "show" file for what show
 * answers. FAKE_SYSTEMCTL_FAIL and FAKE_SYSTEMCTL_HANG pick a verb that fails or hangs.
 */
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <unistd.h>

#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "common/service/ProcessRunner.h"
#include "common/service/SystemdServiceControl.h"
#include "common/SystemdUnit.h"

using namespace mirkal;
using namespace mirkal::config::test;

TEST(SystemdUnitStatus, StateFromSystemctlShow) {
    struct Case {
        const char* name;
        const char* show;
        ServiceState state;
        std::uint32_t startType;
    };
    // Only LoadState=not-found gives NotInstalled. Activating, deactivating and failed units all
    // count as Stopped. An active unit is Paused only when StatusText is "paused", and a failed
    // unit with that text stays Stopped. UnitFileState gives 2 for enabled, 3 for disabled, 4 for
    // masked and 0 when empty or absent. Lines may end in \r\n.
    const Case cases[] = {
        {"unknown unit", "LoadState=not-found\nActiveState=inactive\nSubState=dead\nUnitFileState=\nStatusText=\n",
         ServiceState::NotInstalled, 0},
        {"stopped, manual", "LoadState=loaded\nActiveState=inactive\nSubState=dead\nUnitFileState=disabled\n",
         ServiceState::Stopped, 3},
        {"running, automatic",
         "LoadState=loaded\nActiveState=active\nSubState=running\nUnitFileState=enabled\nStatusText=sampling\n",
         ServiceState::Running, 2},
        {"paused", "LoadState=loaded\nActiveState=active\nSubState=running\nUnitFileState=enabled\nStatusText=paused\n",
         ServiceState::Paused, 2},
        {"starting counts as stopped", "LoadState=loaded\nActiveState=activating\nSubState=start\n",
         ServiceState::Stopped, 0},
        {"stopping counts as stopped", "LoadState=loaded\r\nActiveState=deactivating\r\nUnitFileState=masked\r\n",
         ServiceState::Stopped, 4},
        {"failed", "LoadState=loaded\nActiveState=failed\nSubState=failed\nStatusText=paused\n", ServiceState::Stopped,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SystemdUnitStatus status = ParseSystemctlShow(c.show);
        EXPECT_EQ(StateFromUnitStatus(status), c.state);
        EXPECT_EQ(StartTypeFromUnitFileState(status.UnitFileState), c.startType);
    }
}

class SystemdBackend : public ::testing::Test {
protected:
    TempDir dir;
    // The options are the script, the unit directory, the executable path (which contains a space)
    // and the home directory.
    SystemdServiceControl control{SystemdServiceOptions{DataFile("fake-systemctl.sh"), dir.Path(),
                                                        "/opt/mirkal dir/mirkal", std::string("/srv/mirkal")}};
    // The environment belongs to the whole process, so the fail and hang switches are cleared each
    // time to keep one test's setting out of the next.
    void SetUp() override {
        ::setenv("FAKE_SYSTEMCTL_LOG", dir.File("calls").c_str(), 1);
        ::setenv("FAKE_SYSTEMCTL_SHOW", dir.File("show").c_str(), 1);
        ::unsetenv("FAKE_SYSTEMCTL_FAIL");
        ::unsetenv("FAKE_SYSTEMCTL_HANG");
    }
    std::string Calls() { return ReadText(dir.File("calls")); }
};

TEST_F(SystemdBackend, InstallWritesTheSharedUnitAndEnablesForAutomatic) {
    ASSERT_FALSE(control.Install(ServiceStartType::Automatic));
    // The unit file goes into the unit directory under the service's name, with exactly the text
    // that SystemdUnitText produces.
    EXPECT_EQ(ReadText(dir.File("MirkalSvc.service")), SystemdUnitText("/opt/mirkal dir/mirkal", "/srv/mirkal"));
    EXPECT_EQ(Calls(), "daemon-reload\nenable MirkalSvc.service\n");

    ASSERT_FALSE(control.Remove());
    EXPECT_FALSE(std::filesystem::exists(dir.File("MirkalSvc.service")));
    // The log keeps growing across calls. Remove first asks for FragmentPath, then stops without
    // blocking, disables, deletes the file and reloads.
    EXPECT_EQ(Calls(), "daemon-reload\nenable MirkalSvc.service\nshow -p FragmentPath MirkalSvc.service\n"
                       "stop --no-block MirkalSvc.service\ndisable MirkalSvc.service\ndaemon-reload\n");
}

TEST_F(SystemdBackend, RemoveLeavesThePackagesUnitToThePackageManager) {
    for (const char* fragment : {"/lib/systemd/system/MirkalSvc.service", "/usr/lib/systemd/system/MirkalSvc.service"}) {
        SCOPED_TRACE(fragment);
        // The log is cleared each round, so Calls shows only this Remove.
        std::filesystem::remove(dir.File("calls"));
        WriteText(dir.File("show"), std::string("LoadState=loaded\nActiveState=active\nFragmentPath=") + fragment + "\n");
        const auto error = control.Remove();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Text(), PackagedUnitMessage(fragment));
        EXPECT_NE(error->Text().find(fragment), std::string::npos);
        // A unit found under either system library directory is refused with a message that names
        // its path, and nothing past the show is run.
        EXPECT_EQ(Calls(), "show -p FragmentPath MirkalSvc.service\n") << "neither stopped nor disabled";
    }
    // Its own unit, wherever it was written, it removes.
    ASSERT_FALSE(control.Install(ServiceStartType::Manual));
    // A FragmentPath inside the unit directory counts as the backend's own unit, and Remove
    // deletes it.
    WriteText(dir.File("show"), "LoadState=loaded\nFragmentPath=" + dir.File("MirkalSvc.service") + "\n");
    ASSERT_FALSE(control.Remove());
    EXPECT_FALSE(std::filesystem::exists(dir.File("MirkalSvc.service")));
}

TEST_F(SystemdBackend, ControlsAndQueries) {
    WriteText(dir.File("show"), "LoadState=loaded\nActiveState=active\nUnitFileState=enabled\nStatusText=paused\n");
    ServiceState state{};
    ASSERT_FALSE(control.QueryState(state));
    EXPECT_EQ(state, ServiceState::Paused);
    ASSERT_FALSE(control.Install(ServiceStartType::Manual));
    ASSERT_FALSE(control.Start());
    ASSERT_FALSE(control.Send(ServiceCommand::Pause));
    ASSERT_FALSE(control.Send(ServiceCommand::Continue));
    ASSERT_FALSE(control.Send(ServiceCommand::Stop));
    ASSERT_FALSE(control.SetStartType(ServiceStartType::Manual));
    // A manual install only reloads; there is no enable. Pause and continue signal the main
    // process with SIGUSR1 and SIGUSR2. A plain Stop blocks, unlike the --no-block stop inside
    // Remove. A manual start type disables the unit.
    EXPECT_EQ(Calls(),
              "show -p LoadState,ActiveState,SubState,UnitFileState,StatusText MirkalSvc.service\n"
              "daemon-reload\n"
              "start MirkalSvc.service\n"
              "kill --kill-whom=main --signal=SIGUSR1 MirkalSvc.service\n"
              "kill --kill-whom=main --signal=SIGUSR2 MirkalSvc.service\n"
              "stop MirkalSvc.service\n"
              "disable MirkalSvc.service\n");
}

TEST_F(SystemdBackend, FailuresCarryExitCodeAndMessage) {
    ::setenv("FAKE_SYSTEMCTL_FAIL", "start", 1);
    auto error = control.Start();
    ASSERT_TRUE(error);
    // The exit code of the failing systemctl becomes the error code, and its output becomes the
    // message.
    EXPECT_EQ(error->Text(), "System Error.  Code: 4.\r\nFailed to start unit: Access denied");

    // Stop, pause and continue refused by systemctl are reported the same way.
    for (const char* verb : {"stop", "kill"}) {
        SCOPED_TRACE(verb);
        ::setenv("FAKE_SYSTEMCTL_FAIL", verb, 1);
        // Pause and continue both run the kill verb, so making "kill" fail covers both.
        const auto commands = std::string(verb) == "stop"
                                  ? std::vector<ServiceCommand>{ServiceCommand::Stop}
                                  : std::vector<ServiceCommand>{ServiceCommand::Pause, ServiceCommand::Continue};
        for (ServiceCommand command : commands) {
            error = control.Send(command);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->Text(), "System Error.  Code: 4.\r\nFailed to " + std::string(verb) + " unit: Access denied");
        }
    }

    SystemdServiceControl missing{SystemdServiceOptions{dir.File("no-systemctl"), dir.Path(), "/x", std::nullopt}};
    ServiceState state{};
    error = missing.QueryState(state);
    ASSERT_TRUE(error);
    // A systemctl that cannot be run reports the errno from starting it.
    EXPECT_EQ(error->code, ENOENT);

    std::filesystem::remove(dir.File("calls"));
    SystemdServiceControl noDir{
        SystemdServiceOptions{DataFile("fake-systemctl.sh"), dir.File("absent/"), "/x", std::nullopt}};
    error = noDir.Install(ServiceStartType::Manual);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ENOENT);
    // No systemctl call is made once the write has failed.
    EXPECT_FALSE(std::filesystem::exists(dir.File("calls"))) << "no reload after a failed write";
}

namespace {

// Gone, or a zombie waiting for its new parent.
bool ProcessEnded(const std::string& pid) {
    const std::string stat = ReadText("/proc/" + pid + "/stat");
    const auto state = stat.rfind(") ");
    // In /proc/<pid>/stat the state follows the command name in parentheses. The name can itself
    // contain ") ", so the last match is used. An empty read means the process is gone.
    return stat.empty() || (state != std::string::npos && stat[state + 2] == 'Z');
}

} // namespace

TEST(ProgramTimeLimit, AProgramThatOverrunsIsKilledWithWhatItStartedAndNamed) {
    using namespace std::chrono_literals;
    TempDir dir;
    const std::string child = dir.File("child");
    struct Case {
        const char* name;
        std::string script;
    };
    // Both scripts start a background sleep and write its pid before sleeping themselves. One
    // keeps the output pipe open through that child, and the other closes its output first.
    const Case cases[] = {
        {"a child holds the output open", "sleep 600 & echo $! > " + child + "; sleep 600"},
        {"output closed, still running", "exec >/dev/null 2>&1; sleep 600 & echo $! > " + child + "; sleep 600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessResult result;
        // The program must be stopped at 300 ms with ETIMEDOUT, whatever happens to its output.
        const auto error = RunProgram("sh", {"-c", c.script}, result, 300ms);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, ETIMEDOUT);
        EXPECT_EQ(error->description, "\"sh\" did not finish within 300 ms and was stopped");
        const std::string pidText = ReadText(child);
        ASSERT_FALSE(pidText.empty());
        // Going through stoi and back drops the newline that echo wrote.
        const std::string pid = std::to_string(std::stoi(pidText));
        // Polls for up to 500 × 10 ms = 5 s for the background child to end.
        for (int i = 0; i < 500 && !ProcessEnded(pid); ++i) ::usleep(10000);
        EXPECT_TRUE(ProcessEnded(pid)) << pid;
    }
    // Within the limit the program's own outcome stands.
    ProcessResult result;
    // Within the limit a non-zero exit is not an error. The exit code and the output are returned
    // as they are.
    ASSERT_FALSE(RunProgram("sh", {"-c", "echo done; exit 3"}, result, 10s));
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.output, "done\n");
}

TEST_F(SystemdBackend, AHungSystemctlEndsAtTheLimitAsAnError) {
    ::setenv("FAKE_SYSTEMCTL_HANG", "start", 1);
    SystemdServiceControl hung{SystemdServiceOptions{DataFile("fake-systemctl.sh"), dir.Path(), "/x", std::nullopt,
                                                     std::chrono::milliseconds(1000)}};
    const auto error = hung.Start();
    ASSERT_TRUE(error);
    // A limit of 1000 ms is worded as "1 second", where 300 ms stays "300 ms". The error names the
    // program path in quotes.
    EXPECT_EQ(error->Text(), "System Error.  Code: " + std::to_string(ETIMEDOUT) + ".\r\n\"" +
                                 DataFile("fake-systemctl.sh") + "\" did not finish within 1 second and was stopped");
    EXPECT_EQ(SystemdServiceOptions{}.timeLimit, kProgramTimeLimit);
}

TEST(CollectorServiceOptions, ANamedHomeGoesIntoTheUnitAbsolute) {
    const std::string cwd = std::filesystem::current_path().string();
    struct Case {
        const char* name;
        std::optional<std::string> option;
        const char* environment;
        std::optional<std::string> home;
    };
    // A relative home is made absolute against the working directory and normalized, with a
    // trailing slash ("conf/../data" becomes cwd + "/data/"). --home takes precedence over
    // MIRKAL_HOME, and with neither set there is no home.
    const Case cases[] = {
        {"none named", std::nullopt, nullptr, std::nullopt},
        {"relative --home", std::string("conf/../data"), nullptr, cwd + "/data/"},
        {"relative MIRKAL_HOME", std::nullopt, "rel", cwd + "/rel/"},
        {"--home wins", std::string("/srv/m"), "rel", std::string("/srv/m/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.environment)
            ::setenv("MIRKAL_HOME", c.environment, 1);
        else
            ::unsetenv("MIRKAL_HOME");
        const SystemdServiceOptions options = CollectorServiceOptions("/opt/m/mirkal", c.option);
        EXPECT_EQ(options.home, c.home);
        EXPECT_EQ(options.executable, "/opt/m/mirkal");
        // The home, slash included, appears as the unit's WorkingDirectory line.
        if (c.home) {
            EXPECT_NE(SystemdUnitText(options.executable, options.home).find("WorkingDirectory=" + *c.home + "\n"),
                      std::string::npos);
        }
    }
    ::unsetenv("MIRKAL_HOME");
}
