#pragma once
#include <optional>
#include <string>

#include "DatabaseTree.h"
#include "ProfileFile.h"

namespace mirkal::config {

// The page "Common" as its fields hold it: the two numbers stay text until a
// save converts them.
struct CommonPage {
    std::string DataPath;
    std::string LogExtention;
    bool KeepLogOpen = false;
    std::string MaxErrors;
    std::string PauseOnError;
    bool SampleAllDatabases = false;
};

struct Configuration {
    CommonPage common;
    DatabaseTree tree;
    // From "Common"; the password a database added here starts with.
    std::string NewDatabasePassword;
    // The limit of the connection check's attach, as of the collector's.
    int32_t ConnectTimeout = 20;
};

// Never fails on content: missing keys and bad values give the defaults.
Configuration LoadConfiguration(const ProfileFile& file);

// Writes the page and the tree into file (no disk access). Gives an error
// text, and leaves file untouched, when a number of the page is no integer.
std::optional<std::string> ApplyConfiguration(ProfileFile& file, const CommonPage& common, const DatabaseTree& tree);

// Reads the file at path, applies the configuration and replaces the file in
// one step, readable by its owner only. On any error the old file stays.
std::optional<std::string> SaveConfiguration(const std::string& path, const CommonPage& common,
                                             const DatabaseTree& tree);

// A database added in the configurator.
DBRecord NewDatabaseRecord(const std::string& databaseName, const std::string& serverName, double startTime,
                           double endTime, const std::string& password);

} // namespace mirkal::config
