#pragma once
#include <map>
#include <optional>
#include <string>

#include "DatabaseTree.h"
#include "common/ProfileFile.h"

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

// A database as its section held it when the file was loaded or last saved.
struct StoredDatabase {
    int section = 0;  // n of its section DBn
    DBRecord record;  // what the collector reads from it
};

// The file as loaded or last saved. A save edits this text and changes only
// what differs from it, so a save without an edit leaves the file as it is.
struct FileBaseline {
    std::string text;
    CommonPage common;
    // The databases that have a section, by node.
    std::map<NodeId, StoredDatabase> databases;
};

struct Configuration {
    CommonPage common;
    DatabaseTree tree;
    FileBaseline baseline;
    // From "Common"; the password a database added here starts with.
    std::string NewDatabasePassword;
    // The limit of the connection check's attach, as of the collector's.
    int32_t ConnectTimeout = 20;
};

// Never fails on content: missing keys and bad values give the defaults.
// Every section DB0 to DB100 that exists becomes a database, whatever Count
// says, holding what the collector reads from it.
Configuration LoadConfiguration(const ProfileFile& file);

// Edits file, which holds the baseline's text, into what config shows: keys
// whose value changed, sections of databases added or removed, and section
// numbers only where the tree's order needs them. Gives an error text, and
// leaves file untouched, when a value cannot be saved; otherwise the
// baseline of the edited file in next.
std::optional<std::string> ApplyConfiguration(ProfileFile& file, const Configuration& config, FileBaseline& next);

struct SaveResult {
    std::optional<std::string> error;
    // The file on disk is no longer the one loaded or last saved; nothing
    // was written.
    bool changedElsewhere = false;
};

// Edits the file at path and replaces it in one step, readable by its owner
// only; on success config's baseline is the saved file. A file changed by
// someone else since is refused, unless overwrite is set: then the edit is
// made to the file as it was loaded. On any error the old file stays.
SaveResult SaveConfiguration(const std::string& path, Configuration& config, bool overwrite = false);

// A database added in the configurator.
DBRecord NewDatabaseRecord(const std::string& databaseName, const std::string& serverName, double startTime,
                           double endTime, const std::string& password);

} // namespace mirkal::config
