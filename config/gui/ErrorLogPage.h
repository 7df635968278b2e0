#pragma once
#include <cstdint>
#include <string>

#include <QWidget>

#include "common/Clock.h"
#include "ErrorLogWatch.h"
#include "OffThread.h"

class QPlainTextEdit;
class QPushButton;

namespace mirkal::config {

class Prompter;

// The page "Error log": the end of mirkal.log as plain text, held only while
// the page is shown, older parts on demand, and the watch that tells when the
// collector wrote to it. The file is read off the window's thread, a piece at
// a time, so a large log neither holds up the window nor fills the memory.
class ErrorLogPage : public QWidget {
    Q_OBJECT
public:
    ErrorLogPage(std::string logPath, const Clock& clock, Prompter& prompter, QWidget* parent = nullptr);

    // Reads the end of the file, the caret after it; a file that cannot be
    // opened shows the no-errors line, any other failure is reported.
    void Load();
    // Adds what the collector appended since; a file replaced, shortened or
    // edited in the box is loaded anew.
    void Follow();
    // Puts the piece before the one shown on top.
    void ShowEarlier();
    void Clear();
    // A read is under way.
    bool IsReading() const { return work_.Busy(); }
    QString Text() const;
    int CaretPosition() const;
    // True when the file changed since the last look.
    bool LogChanged();

    // The most read at a time; a piece is shown whole.
    static constexpr std::uint64_t kPieceBytes = 256u << 10;

private:
    void Shown(const ErrorLogPiece& piece);
    void Appended(const ErrorLogPiece& piece);
    void Prepended(const ErrorLogPiece& piece);
    // False, and a reload or a report, when the piece is not to be shown.
    bool Usable(const ErrorLogPiece& piece);

    QPlainTextEdit* view_;
    QPushButton* earlier_;
    ErrorLogWatch watch_;
    Prompter& prompter_;
    // What the box shows: bytes [begin_, end_) of file_; none when it shows
    // the no-errors line or nothing.
    bool holdsFile_ = false;
    ErrorLogFileId file_;
    std::uint64_t begin_ = 0;
    std::uint64_t end_ = 0;
    bool endsWithBreak_ = false;
    // Results of reads started before the last Load or Clear are dropped.
    std::uint64_t generation_ = 0;
    bool following_ = false;
    bool followAgain_ = false;
    bool readingEarlier_ = false;
    OffThread work_{this};
};

} // namespace mirkal::config
