/*
 * Installs SIGINT and SIGTERM handlers that restore the default action and re-raise the signal, so
 * the process ends as if no handler had been set.
 */
#include "collector/platform/linux/TerminationSignals.h"

#include <csignal>
#include <initializer_list>

namespace mirkal {
namespace {

void EndByDefaultAction(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void EndProcessOnTerminationSignals() {
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction action {};
        action.sa_handler = EndByDefaultAction;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

} // namespace mirkal
