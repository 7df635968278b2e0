#pragma once

namespace mirkal {

// The Firebird client library catches SIGINT and SIGTERM when it loads and
// only shuts its own connections down, so a one-off run hanging on a silent
// server would outlive Ctrl-C. Handlers installed first are called by the
// library's; these end the process as the default action would.
void EndProcessOnTerminationSignals();

} // namespace mirkal
