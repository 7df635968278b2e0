#include "collector/TLogFile.h"

#include "common/TransactionLog.h"

namespace mirkal {

TLogFile::TLogFile(const std::string& serverName, const std::string& databaseName, std::string dataPath,
                   std::string logExtention,
                   bool keepLogOpen, const Clock& clock)
    : stem_(LogNameStem(serverName, databaseName)),
      DataPath_(WithTrailingSeparator(dataPath)),
      LogExtention_(std::move(logExtention)),
      KeepLogOpen_(keepLogOpen),
      clock_(clock) {}

TLogFile::~TLogFile() { Close(); }

std::string TLogFile::FileNameFor(const LocalDateTime& date) const {
    return TransactionLogFileName(DataPath_, stem_, date.year, date.month, date.day, LogExtention_);
}

void TLogFile::Open() {
    if (IsOpen()) return;
    OpenedAt_ = clock_.Now();
    const std::string name = FileNameFor(OpenedAt_);
    // Append-only; other processes may read while we hold it.
    file_ = std::make_unique<AppendOnlyFile>(name);
}

void TLogFile::WriteLine(const std::string& line) {
    // The whole date: comparing the day of the month alone would send a line
    // into last month's file after a month without samples.
    if (IsOpen() && !clock_.Now().SameDate(OpenedAt_)) Close();
    Open();
    try {
        file_->Append(line + "\r\n");
    } catch (...) {
        Close();
        throw;
    }
    if (!KeepLogOpen_) Close();
}

void TLogFile::Close() {
    file_.reset();
}

} // namespace mirkal
