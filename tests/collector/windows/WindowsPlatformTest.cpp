// The Windows platform layer on its own: the loop's timer and requests, the
// atomic file, the executable's directory and the client library's names.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <thread>

#include "AtomicFile.h"
#include "CollectorFakes.h"
#include "FbClientLibrary.h"
#include "HomeDirectory.h"
#include "ServiceController.h"
#include "SystemErrorText.h"
#include "TMirkalSvc.h"
#include "TransactionLog.h"
#include "WindowsServiceControl.h"
#include "platform/WindowsEventLoop.h"

using namespace mirkal;
using namespace mirkal::testing;

namespace {

class NoReporter : public ServiceStatusReporter {
public:
    void Started() override {}
    void Paused() override {}
    void Continued() override {}
    void Stopping() override {}
};

// The service module over the real loop, with no database enabled, so a
// tick touches nothing.
class LoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        home.WriteIni("[DB1]\r\nEnabled=0\r\n");
        controller.Start();
    }
    // Runs the loop until the stop; the ticks it ran.
    int RunCountingTicks(const std::function<void(int)>& afterTick = {}) {
        int ticks = 0;
        loop.Run(
            controller,
            [&] {
                ++ticks;
                if (afterTick) afterTick(ticks);
            },
            [](const char* message) { ADD_FAILURE() << message; });
        return ticks;
    }

    TempHome home;
    FakeClock clock;
    FedCounterSource source;
    StampFormat stamps{"%d.%m.%Y", "%H:%M:%S"};
    WindowsEventLoop loop;
    TMirkalSvc service{clock, loop, source, home.Dir(), stamps};
    NoReporter reporter;
    ServiceController controller{service, reporter};
};

TEST_F(LoopTest, TicksComeOnTheTimerUntilTheStop) {
    loop.SetInterval(20);
    const int ticks = RunCountingTicks([&](int n) {
        if (n == 3) loop.Post(ControlRequest::Stop);
    });
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(controller.CurrentState(), ServiceController::State::Stopped);
    EXPECT_FALSE(loop.Enabled());
}

TEST_F(LoopTest, AStopOrPauseWaitingWithADueTickComesFirst) {
    struct Row {
        const char* name;
        std::vector<ControlRequest> requests;
    } rows[] = {
        {"Stop", {ControlRequest::Stop}},
        {"PauseThenStop", {ControlRequest::Pause, ControlRequest::Stop}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (controller.CurrentState() == ServiceController::State::Stopped) controller.Start();
        loop.SetInterval(10);
        Sleep(100); // the timer has expired: a tick is due
        for (ControlRequest r : row.requests) loop.Post(r);
        EXPECT_EQ(RunCountingTicks(), 0);
    }
}

TEST_F(LoopTest, NoTickWhilePausedAndTicksAgainAfterContinue) {
    loop.SetInterval(10);
    loop.Post(ControlRequest::Pause);
    // From another thread, as the service manager's handler sends them.
    std::thread manager([&] {
        Sleep(200);
        loop.Post(ControlRequest::Continue);
    });
    bool ranWhileRunning = true;
    const int ticks = RunCountingTicks([&](int) {
        ranWhileRunning = controller.CurrentState() == ServiceController::State::Running;
        loop.Post(ControlRequest::Stop);
    });
    manager.join();
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(ranWhileRunning) << "a tick ran while paused";
}

TEST(WindowsFiles, AtomicWriteReplacesTheFileByteForByteAndLeavesNoTemporary) {
    TempHome home;
    const std::string path = home.File("mirkal.ini");
    home.WriteIni("[Common]\r\nOld=1\r\n");
    const std::string text = "[Common]\r\nDataPath=C:\\Logs\\\r\nName=\xE9t\xE9\r\n";
    ASSERT_EQ(WriteFileAtomically(path, text, 0600), 0);
    EXPECT_EQ(home.Read("mirkal.ini"), text);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.Dir()), {}), 1) << "no temporary file left";

    const int error = WriteFileAtomically(home.File("missing\\mirkal.ini"), text, 0600);
    EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(SystemErrorText(error).empty());
}

TEST(WindowsPaths, HomeIsTheExecutablesDirectoryAndDataPathKeepsItsBackslash) {
    const std::string dir = ExecutableDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '\\');
    EXPECT_TRUE(std::filesystem::exists(dir + "windows_platform_tests.exe")) << dir;
    EXPECT_EQ(ExecutablePath(), dir + "windows_platform_tests.exe");
    EXPECT_EQ(ResolveHomeDirectory(std::nullopt, nullptr, dir), dir);
    EXPECT_EQ(ResolveHomeDirectory(std::string("C:\\Mirkal"), "D:\\Other", dir), "C:\\Mirkal\\");
    EXPECT_EQ(WithTrailingSeparator("C:\\Logs\\"), "C:\\Logs\\");
    EXPECT_EQ(TransactionLogFileName(WithTrailingSeparator("C:\\Logs"), "dbhost/3050", "C:\\Data\\Employee.gdb", 2011,
                                     9, 5, "tmd"),
              "C:\\Logs\\dbhost_Employee_20110905.tmd");
}

TEST(WindowsServiceCommandLine, QuotesBothPathsAndKeepsTheClosingQuote) {
    EXPECT_EQ(ServiceCommandLine("C:\\Program Files\\Mirkal\\mirkal.exe", std::nullopt),
              "\"C:\\Program Files\\Mirkal\\mirkal.exe\"");
    EXPECT_EQ(ServiceCommandLine("C:\\p\\mirkal.exe", std::string("C:\\Mirkal Data\\")),
              "\"C:\\p\\mirkal.exe\" --home \"C:\\Mirkal Data\"");
}

TEST(WindowsClientLibrary, Gds32ThenFbclientAndBothNamedWhenMissing) {
    EXPECT_EQ(firebird::FbClientLibrary::DefaultCandidates(), (std::vector<std::string>{"gds32.dll", "fbclient.dll"}));
    const auto library = firebird::FbClientLibrary::Load({"mirkal-missing-gds32.dll", "mirkal-missing-fbclient.dll"});
    ASSERT_FALSE(library->IsLoaded());
    const std::string& error = library->LoadError();
    EXPECT_NE(error.find("mirkal-missing-gds32.dll: "), std::string::npos) << error;
    EXPECT_NE(error.find("; mirkal-missing-fbclient.dll: "), std::string::npos) << error;
    EXPECT_NE(error.find("(error 126)"), std::string::npos) << error;
}

} // namespace
