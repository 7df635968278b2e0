/*
 * Plays the service manager for the window. Every call appends a short tag to calls, and each call
 * returns the error field set for it, so a test can make one step fail and then compare the whole
 * call sequence. State queries walk the states queue. Start-type queries report startType and
 * never fail.
 */
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "common/service/ServiceControl.h"

namespace mirkal::config::test {

// The service manager as a script: each state query takes the next state of
// `states` (the last one repeats); calls are logged.
class FakeServiceControl : public ServiceControl {
public:
    std::deque<ServiceState> states{ServiceState::NotInstalled};
    std::uint32_t startType = 0;
    std::optional<ServiceError> queryError, startError, removeError, installError, startTypeError, sendError;
    std::vector<std::string> calls;

    std::optional<ServiceError> QueryState(ServiceState& state) override {
        calls.push_back("query");
        if (queryError) return queryError;
        // The front is read before the size check, so the last state is never removed and answers
        // every later query; the default single NotInstalled therefore repeats without end.
        state = states.front();
        if (states.size() > 1) states.pop_front();
        return std::nullopt;
    }
    std::optional<ServiceError> QueryStartType(std::uint32_t& type) override {
        calls.push_back("start-type?");
        type = startType;
        return std::nullopt;
    }
    std::optional<ServiceError> Install(ServiceStartType type) override {
        // The tag carries the enum's integer value, such as "install 3", which tests compare as
        // literal strings.
        calls.push_back("install " + std::to_string(static_cast<int>(type)));
        return installError;
    }
    std::optional<ServiceError> Remove() override {
        calls.push_back("remove");
        return removeError;
    }
    std::optional<ServiceError> Start() override {
        calls.push_back("start");
        return startError;
    }
    std::optional<ServiceError> Send(ServiceCommand command) override {
        calls.push_back("send " + std::to_string(static_cast<int>(command)));
        return sendError;
    }
    std::optional<ServiceError> SetStartType(ServiceStartType type) override {
        calls.push_back("set-start-type " + std::to_string(static_cast<int>(type)));
        return startTypeError;
    }
};

} // namespace mirkal::config::test
