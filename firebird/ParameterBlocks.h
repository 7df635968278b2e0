#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/CounterSource.h"
#include "common/Outcome.h"

namespace mirkal::firebird {

// The byte blocks that the client library takes, built from the connection
// settings. A value longer than its one- or two-byte length field allows is
// refused, with a failure that names it, rather than cut short.

// isc_dpb_version1, user name, password, connect timeout in seconds.
Outcome<std::string> DatabaseParameterBlock(std::string_view userName, std::string_view password,
                                            int32_t connectTimeoutSeconds = kDefaultConnectTimeout);

// isc_spb_version, isc_spb_current_version, user name, password, connect
// timeout in seconds.
Outcome<std::string> ServiceAttachBlock(std::string_view userName, std::string_view password,
                                        int32_t connectTimeoutSeconds = kDefaultConnectTimeout);

// isc_action_svc_db_stats for one database with the header-pages option.
Outcome<std::string> HeaderStatisticsStartBlock(std::string_view databaseName);

// "host:service_mgr", "host/3051:service_mgr"; the local service manager
// when no server is named.
std::string ServiceManagerName(std::string_view serverName);

// The counters asked of isc_database_info, ending in isc_info_end.
extern const std::array<char, 7> kDatabaseInfoItems;

// read, read_committed, rec_version, nowait.
extern const std::array<char, 5> kTempTablesTransactionBlock;

// Reads the counters from the server's temporary system tables; the second
// also the sweep interval, for tables that have it.
extern const char* const kTempTablesStatement;
extern const char* const kTempTablesSweepStatement;

} // namespace mirkal::firebird
