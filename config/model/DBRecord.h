#pragma once
#include "common/Settings.h"

namespace mirkal::config {

// The configurator's record of one monitored database: one field per key of
// a database section, in the file's order. It is the shared settings record,
// so load and save cannot drift apart from what the collector reads.
using DBRecord = DatabaseSettings;

} // namespace mirkal::config
