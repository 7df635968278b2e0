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

Status TLogFile::Open() {
    if (IsOpen()) return {};
    OpenedAt_ = clock_.Now();
    // Append-only; other processes may read while we hold it.
    Outcome<std::unique_ptr<AppendOnlyFile>> opened = AppendOnlyFile::Open(FileNameFor(OpenedAt_));
    if (!opened.Ok()) return Failed{opened.Why()};
    file_ = std::move(opened).Value();
    return {};
}

Status TLogFile::WriteLine(const std::string& line) {
    // The whole date: comparing the day of the month alone would send a line
    // into last month's file after a month without samples.
    if (IsOpen() && !clock_.Now().SameDate(OpenedAt_)) Close();
    if (const Status opened = Open(); !opened.Ok()) return opened;
    const Status written = file_->Append(line + "\r\n");
    if (!written.Ok() || !KeepLogOpen_) Close();
    return written;
}

void TLogFile::Close() {
    file_.reset();
}

} // namespace mirkal
