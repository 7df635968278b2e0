/*
 * Drives ServicePanel over a FakeServiceControl that serves the queued states to its queries and
 * records every call as a text line. The panel's waits are summed in milliseconds instead of being
 * slept. The tests fix the look of each state code, the calls, waits and shown state of each
 * button, how an error or a cancelled confirmation ends a handler, and how the initial start type
 * is read.
 */
#include <gtest/gtest.h>

#include "FakeServiceControl.h"
#include "ServicePanel.h"

using namespace mirkal;
using namespace mirkal::config;
using namespace mirkal::config::test;
using S = ServiceState;
using Calls = std::vector<std::string>;

namespace {

// control and waited are declared before panel, so both already exist when panel is built with a
// reference to the fake and a wait function that adds to waited.
struct Panel {
    FakeServiceControl control;
    int waited = 0;
    ServicePanel panel{control, [this](int ms) { waited += ms; }};
    // The states are queued after the panel is built and before any click.
    explicit Panel(std::deque<S> states) { control.states = std::move(states); }
};

} // namespace

TEST(ServiceBarLook, OneRowPerStateCode) {
    struct Row {
        int code;
        const char* text;
        std::optional<std::uint32_t> colour;
        const char* install;
        bool start, stop, pause, restart;
    };
    // Start is enabled when stopped or paused. Stop and restart are enabled when running or
    // paused. Pause is enabled only when running. The install button reads "Install" only for code
    // 0, which also has no colour.
    const Row rows[] = {
        {0, "not installed", std::nullopt, "Install", false, false, false, false},
        {1, "stopped", 0x800000u, "Uninstall", true, false, false, false},
        {2, "running", 0x008000u, "Uninstall", false, true, true, true},
        {3, "paused", 0x808000u, "Uninstall", true, true, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const auto look = LookOfState(r.code);
        ASSERT_TRUE(look);
        EXPECT_STREQ(look->stateText, r.text);
        EXPECT_EQ(look->colour, r.colour);
        EXPECT_STREQ(look->installCaption, r.install);
        EXPECT_EQ((std::vector<bool>{look->start, look->stop, look->pause, look->restart}),
                  (std::vector<bool>{r.start, r.stop, r.pause, r.restart}));
    }
    // Codes past 3 have no look at all.
    EXPECT_FALSE(LookOfState(4));
}

TEST(ServicePanel, ButtonsActOnTheStateFoundNow) {
    struct Case {
        const char* name;
        std::deque<S> states;
        // A pointer to a member function lets one table drive every button handler.
        PanelOutcome (ServicePanel::*click)();
        Calls calls;
        std::optional<S> shown;
        int waited;
    };
    // Each call list begins with the query that finds the current state. A click that sends a
    // request waits 1000 ms before querying the state it shows. Restart waits after the stop and
    // again after the start (2000 ms). A click that has nothing to do shows no state, except for a
    // stop on a service removed elsewhere, which refreshes. The fake records Send with the
    // command's number: 1 stop, 2 pause, 3 continue.
    const Case cases[] = {
        {"start stopped", {S::Stopped, S::Stopped, S::Running}, &ServicePanel::StartClick,
         {"query", "query", "start", "query"}, S::Running, 1000},
        {"start running only redraws", {S::Running}, &ServicePanel::StartClick, {"query"}, S::Running, 0},
        {"start continues paused", {S::Paused, S::Paused, S::Running}, &ServicePanel::StartClick,
         {"query", "query", "send 3", "query"}, S::Running, 1000},
        {"start not installed does nothing", {S::NotInstalled}, &ServicePanel::StartClick, {"query"}, std::nullopt, 0},
        {"stop paused", {S::Paused, S::Stopped}, &ServicePanel::StopClick, {"query", "send 1", "query"}, S::Stopped, 1000},
        {"stop removed elsewhere refreshes", {S::NotInstalled}, &ServicePanel::StopClick, {"query", "query"},
         S::NotInstalled, 0},
        {"pause running", {S::Running, S::Paused}, &ServicePanel::PauseClick, {"query", "send 2", "query"}, S::Paused,
         1000},
        {"restart running", {S::Running, S::Running, S::Stopped, S::Stopped, S::Running}, &ServicePanel::RestartClick,
         {"query", "query", "send 1", "query", "query", "start", "query"}, S::Running, 2000},
        // Still running a second after the stop: no start is tried.
        {"restart slow stop", {S::Running, S::Running, S::Running, S::Running}, &ServicePanel::RestartClick,
         {"query", "query", "send 1", "query", "query", "query"}, S::Running, 1000},
        {"restart stopped does nothing", {S::Stopped}, &ServicePanel::RestartClick, {"query"}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p(c.states);
        const PanelOutcome outcome = (p.panel.*c.click)();
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(p.control.calls, c.calls);
        EXPECT_EQ(outcome.state, c.shown);
        EXPECT_EQ(p.waited, c.waited);
    }
}

TEST(ServicePanel, FailuresEndTheHandlerWithoutRefresh) {
    Panel p({S::Stopped});
    // systemctl-style failures are given as a code and a message.
    p.control.startError = ServiceError{1, "Job for MirkalSvc.service failed."};
    const PanelOutcome outcome = p.panel.StartClick();
    ASSERT_TRUE(outcome.error);
    // The error text is "System Error.  Code: N." followed by \r\n and the message. The handler
    // then shows no state and does not wait.
    EXPECT_EQ(outcome.error->Text(), "System Error.  Code: 1.\r\nJob for MirkalSvc.service failed.");
    EXPECT_FALSE(outcome.state);
    EXPECT_EQ(p.waited, 0);

    Panel unreachable({S::Running});
    unreachable.control.queryError = ServiceError{};
    // A default ServiceError has a generic text instead of a code line.
    EXPECT_EQ(unreachable.panel.CheckService().error->Text(), "A call to an OS function failed");
}

TEST(ServicePanel, InstallOrRemoveFollowsTheStateNotTheCaption) {
    {
        Panel p({S::NotInstalled, S::Stopped});
        bool asked = false;
        // The callback would record that it was asked. "install 3" is the manual start type passed
        // on.
        const auto outcome = p.panel.InstallOrRemove(ServiceStartType::Manual, [&] { return asked = true; });
        EXPECT_FALSE(asked) << "installing asks nothing";
        EXPECT_EQ(p.control.calls, (Calls{"query", "install 3", "query"}));
        EXPECT_EQ(outcome.state, S::Stopped);
    }
    {
        Panel p({S::Running, S::NotInstalled});
        // Removing a running service asks first. With the answer yes, remove follows the query
        // directly, and there is no wait.
        const auto outcome = p.panel.InstallOrRemove(ServiceStartType::Automatic, [] { return true; });
        EXPECT_EQ(p.control.calls, (Calls{"query", "remove", "query"}));
        EXPECT_EQ(outcome.state, S::NotInstalled);
        EXPECT_EQ(p.waited, 0) << "no wait after the stop request";
    }
    {
        Panel p({S::Running});
        // When the answer is no, only the first query was made.
        const auto outcome = p.panel.InstallOrRemove(ServiceStartType::Automatic, [] { return false; });
        EXPECT_EQ(p.control.calls, (Calls{"query"})) << "Cancel: not even a refresh";
        EXPECT_FALSE(outcome.state);
        EXPECT_FALSE(outcome.error);
    }
}

TEST(ServicePanel, InitialStartTypeOnlyForAutomaticOrManual) {
    const std::pair<std::uint32_t, std::optional<ServiceStartType>> cases[] = {
        {2, ServiceStartType::Automatic}, {3, ServiceStartType::Manual}, {4, std::nullopt}, {0, std::nullopt}};
    for (const auto& [type, expected] : cases) {
        SCOPED_TRACE(type);
        Panel p({S::Stopped});
        p.control.startType = type;
        EXPECT_EQ(p.panel.InitialStartType(S::Stopped), expected);
    }
    // For a service that is not installed, the control is not even asked.
    Panel absent({S::NotInstalled});
    EXPECT_FALSE(absent.panel.InitialStartType(S::NotInstalled));
    EXPECT_TRUE(absent.control.calls.empty());
}
