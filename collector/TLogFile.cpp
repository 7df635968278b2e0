#include "TLogFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "TransactionLog.h"

namespace mirkal {

TLogFile::TLogFile(std::string serverName, std::string databaseName, std::string dataPath, std::string logExtention,
                   bool keepLogOpen, const Clock& clock)
    : ServerName_(std::move(serverName)),
      DatabaseName_(std::move(databaseName)),
      DataPath_(WithTrailingSeparator(dataPath)),
      LogExtention_(std::move(logExtention)),
      KeepLogOpen_(keepLogOpen),
      clock_(clock) {}

TLogFile::~TLogFile() { Close(); }

std::string TLogFile::FileNameFor(const LocalDateTime& date) const {
    return TransactionLogFileName(DataPath_, ServerName_, DatabaseName_, date.year, date.month, date.day,
                                  LogExtention_);
}

void TLogFile::Open() {
    if (IsOpen()) return;
    OpenedAt_ = clock_.Now();
    const std::string name = FileNameFor(OpenedAt_);
    // Append-only; other processes may read while we hold it.
    file_ = std::fopen(name.c_str(), "ab");
    if (!file_) throw std::runtime_error("Cannot open file \"" + name + "\". " + std::strerror(errno));
}

void TLogFile::WriteLine(const std::string& line) {
    // The whole date: comparing the day of the month alone would send a line
    // into last month's file after a month without samples.
    if (IsOpen() && !clock_.Now().SameDate(OpenedAt_)) Close();
    Open();
    const std::string text = line + "\r\n";
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0)
        throw std::runtime_error("Cannot write file \"" + FileNameFor(OpenedAt_) + "\". " + std::strerror(errno));
    if (!KeepLogOpen_) Close();
}

void TLogFile::Close() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
}

} // namespace mirkal
