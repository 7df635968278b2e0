#pragma once
#include <memory>
#include <string>

#include "collector/AppendOnlyFile.h"
#include "common/Clock.h"
#include "common/DateTime.h"

namespace mirkal {

// Writer of the daily transaction log: one file per database and day,
// appended to, each line flushed at once.
class TLogFile {
public:
    TLogFile(const std::string& serverName, const std::string& databaseName, std::string dataPath, std::string logExtention,
             bool keepLogOpen, const Clock& clock);
    ~TLogFile();
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    // Fails when the file cannot be opened or written; a line is in the file
    // whole or not at all, and a failed write closes the file so that the
    // next line opens it afresh.
    Status WriteLine(const std::string& line);
    void Close();

    // Names the files stem_YYYYMMDD.ext instead of server_database_YYYYMMDD.ext.
    void SetNameStem(std::string stem) { stem_ = std::move(stem); }

    bool IsOpen() const { return file_ != nullptr; }
    const std::string& DataPath() const { return DataPath_; }
    // Name of today's file as Open would build it.
    std::string FileNameFor(const LocalDateTime& date) const;

private:
    Status Open();

    std::string stem_;
    std::string DataPath_;
    std::string LogExtention_;
    bool KeepLogOpen_;
    LocalDateTime OpenedAt_{};
    std::unique_ptr<AppendOnlyFile> file_;
    const Clock& clock_;
};

} // namespace mirkal
