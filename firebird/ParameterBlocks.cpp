/*
 * Builds the byte blocks the Firebird client needs to attach to a database or to the service
 * manager and to start the header statistics. It also holds the constant item list, transaction
 * parameters and statements the sampling uses. Each builder starts with its block's version tag
 * and appends tag-length-value items in order. When a value does not fit its length field, the
 * builder returns a failure instead of a block.
 */
#include "firebird/ParameterBlocks.h"

#include <ibase.h>


namespace mirkal::firebird {
namespace {

bool AppendShortItem(std::string& block, char item, std::string_view value) {
    // The length takes one byte, so at most 255 bytes fit. When the value is too long nothing is
    // appended, and the caller then discards the block.
    if (value.size() > 255)
        return false;
    block += item;
    block += static_cast<char>(value.size());
    block.append(value);
    return true;
}

Failed TooLong(const char* what) { return Failed{std::string(what) + " is longer than 255 bytes"}; }

// The same tag and layout in both blocks: a length byte of 4 and the
// seconds, little-endian. Measured: it also ends the wait for a server that
// takes the connection and never answers.
void AppendConnectTimeout(std::string& block, int32_t seconds) {
    block += static_cast<char>(isc_dpb_connect_timeout);
    block += static_cast<char>(4);
    for (int shift = 0; shift < 32; shift += 8)
        block += static_cast<char>((static_cast<uint32_t>(seconds) >> shift) & 0xFF);
}

} // namespace

Outcome<std::string> DatabaseParameterBlock(std::string_view userName, std::string_view password,
                                            int32_t connectTimeoutSeconds) {
    std::string block(1, static_cast<char>(isc_dpb_version1));
    if (!AppendShortItem(block, isc_dpb_user_name, userName)) return TooLong("User name");
    if (!AppendShortItem(block, isc_dpb_password, password)) return TooLong("Password");
    AppendConnectTimeout(block, connectTimeoutSeconds);
    return block;
}

Outcome<std::string> ServiceAttachBlock(std::string_view userName, std::string_view password,
                                        int32_t connectTimeoutSeconds) {
    // The service attach block starts with two version bytes, where the database block has one.
    std::string block{static_cast<char>(isc_spb_version), static_cast<char>(isc_spb_current_version)};
    if (!AppendShortItem(block, isc_spb_user_name, userName)) return TooLong("User name");
    if (!AppendShortItem(block, isc_spb_password, password)) return TooLong("Password");
    AppendConnectTimeout(block, connectTimeoutSeconds);
    return block;
}

Outcome<std::string> HeaderStatisticsStartBlock(std::string_view databaseName) {
    // Here the name's length takes two bytes, little-endian, so a 300-byte name is preceded by 2C
    // 01.
    if (databaseName.size() > 65535)
        return Failed{"Database name is longer than 65535 bytes"};
    std::string block(1, static_cast<char>(isc_action_svc_db_stats));
    block += static_cast<char>(isc_spb_dbname);
    block += static_cast<char>(databaseName.size() & 0xFF);
    block += static_cast<char>(databaseName.size() >> 8);
    block.append(databaseName);
    block += static_cast<char>(isc_spb_options);
    // Only the header pages are requested, and that is the report ReadHeaderReport parses.
    const uint32_t options = isc_spb_sts_hdr_pages;
    for (int shift = 0; shift < 32; shift += 8)
        block += static_cast<char>((options >> shift) & 0xFF);
    return block;
}

std::string ServiceManagerName(std::string_view serverName) {
    // With no server name the local service manager is meant; "server" becomes
    // "server:service_mgr".
    if (serverName.empty())
        return "service_mgr";
    return std::string(serverName) + ":service_mgr";
}

// These are the items ApplyDatabaseInfoReply reads, closed by isc_info_end so the engine knows
// where the list stops.
const std::array<char, 7> kDatabaseInfoItems = {
    isc_info_oldest_transaction,  isc_info_oldest_snapshot, isc_info_oldest_active, isc_info_next_transaction,
    isc_info_active_transactions, isc_info_sweep_interval,  isc_info_end,
};

// Read-only, read committed with record versions, and no waiting on locks; LookUpHolder uses it as
// well.
const std::array<char, 5> kTempTablesTransactionBlock = {
    isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait,
};

// The five columns are the four transaction numbers followed by the number of active transactions.
const char* const kTempTablesStatement =
    "select\n"
    "tmp$oldest_interesting, tmp$oldest_snapshot, tmp$oldest_active, tmp$next_transaction,\n"
    "(select count(*) from tmp$transactions where tmp$state = 'ACTIVE')\n"
    "from tmp$database";

// The same columns as kTempTablesStatement, with the sweep interval added as the sixth.
const char* const kTempTablesSweepStatement =
    "select\n"
    "tmp$oldest_interesting, tmp$oldest_snapshot, tmp$oldest_active, tmp$next_transaction,\n"
    "(select count(*) from tmp$transactions where tmp$state = 'ACTIVE'),\n"
    "tmp$sweep_interval\n"
    "from tmp$database";

} // namespace mirkal::firebird
