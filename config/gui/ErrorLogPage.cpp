/*
 * Shows the error log in a plain text box and keeps it in step with the file. Load, Follow and
 * ShowEarlier each hand a read to work_, which runs it off the window's thread and passes an
 * ErrorLogPiece to a callback on the window's thread. Shown replaces the text, Appended adds at
 * the end and Prepended adds at the start, and together they keep begin_ and end_ as the byte
 * range shown. Usable turns a failed read into a report, and a replaced or unavailable file into a
 * fresh Load.
 */
#include "ErrorLogPage.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "EightBitText.h"
#include "Prompter.h"

namespace mirkal::config {
namespace {

// endsWithBreak is passed on to ErrorLogLines, which sets it; the lines are then decoded as log
// text.
QString Lines(const ErrorLogPiece& piece, bool& endsWithBreak) {
    return FromLogText(ErrorLogLines(piece.bytes, endsWithBreak));
}

} // namespace

ErrorLogPage::ErrorLogPage(std::string logPath, const Clock& clock, Prompter& prompter, QWidget* parent)
    : QWidget(parent),
      view_(new QPlainTextEdit(this)),
      earlier_(new QPushButton("Sho&w earlier entries", this)),
      watch_(std::move(logPath), clock),
      prompter_(prompter) {
    setObjectName("TabErrLog");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    earlier_->setObjectName("bEarlierErrors");
    earlier_->setToolTip("The page shows the end of the error log; this reads the part before it");
    // Stays hidden until a read shows there are bytes before begin_.
    earlier_->setVisible(false);
    layout->addWidget(earlier_, 0, Qt::AlignLeft);
    view_->setObjectName("ErrLogView");
    view_->setAccessibleName("Error log");
    view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // What the user types is never kept: no history of it either.
    view_->setUndoRedoEnabled(false);
    layout->addWidget(view_);
    connect(earlier_, &QPushButton::clicked, this, &ErrorLogPage::ShowEarlier);
}

QString ErrorLogPage::Text() const { return view_->toPlainText(); }
int ErrorLogPage::CaretPosition() const { return view_->textCursor().position(); }
bool ErrorLogPage::LogChanged() { return watch_.Poll(); }

void ErrorLogPage::Clear() {
    // Each callback compares the generation it captured with this one, so bumping it voids every
    // read already under way. The flags are reset so that Follow and ShowEarlier can start again.
    ++generation_;
    following_ = followAgain_ = readingEarlier_ = false;
    holdsFile_ = false;
    view_->clear();
    earlier_->setVisible(false);
}

void ErrorLogPage::Load() {
    Clear();
    // Captured by value so the callback can tell whether a Clear came after this read started.
    const std::uint64_t generation = generation_;
    work_.Run([path = watch_.Path()] { return ReadErrorLogTail(path, kPieceBytes); },
              [this, generation](const ErrorLogPiece& piece) {
                  if (generation == generation_) Shown(piece);
              });
}

void ErrorLogPage::Follow() {
    // Typed text goes at the next load; a box without the file reads it anew.
    if (!holdsFile_ || view_->document()->isModified()) return Load();
    // Only one follow read runs at a time. A request made during one is remembered and run again
    // when it ends, starting from the new end_.
    if (following_) {
        followAgain_ = true;
        return;
    }
    following_ = true;
    const std::uint64_t generation = generation_;
    // file_ and end_ are copied into the work, so the other thread reads from the position as it
    // was when the read started.
    work_.Run([path = watch_.Path(), file = file_, from = end_] {
                  return ReadErrorLogAdded(path, file, from, kPieceBytes);
              },
              [this, generation](const ErrorLogPiece& piece) {
                  if (generation != generation_) return;
                  following_ = false;
                  if (Usable(piece)) Appended(piece);
                  // Usable may have called Load, which bumps generation_. Checking again keeps a
                  // follow-up read from running against the freshly loaded text.
                  if (followAgain_ && generation == generation_) {
                      followAgain_ = false;
                      Follow();
                  }
              });
}

void ErrorLogPage::ShowEarlier() {
    // Does nothing when the box does not hold the file, when it already starts at byte 0, or when
    // an earlier read is still under way.
    if (!holdsFile_ || begin_ == 0 || readingEarlier_) return;
    readingEarlier_ = true;
    const std::uint64_t generation = generation_;
    work_.Run([path = watch_.Path(), file = file_, before = begin_] {
                  return ReadErrorLogBefore(path, file, before, kPieceBytes);
              },
              [this, generation](const ErrorLogPiece& piece) {
                  if (generation != generation_) return;
                  readingEarlier_ = false;
                  if (Usable(piece)) Prepended(piece);
              });
}

// A replaced or unavailable file is answered with a fresh Load, which clears the box and reads the
// tail again.
bool ErrorLogPage::Usable(const ErrorLogPiece& piece) {
    switch (piece.status) {
    case ErrorLogPiece::Status::Read: return true;
    case ErrorLogPiece::Status::Failed: prompter_.Error(FromLogText(piece.error)); return false;
    case ErrorLogPiece::Status::Unavailable:
    case ErrorLogPiece::Status::Replaced: Load(); return false;
    }
    // Reached only for a status outside the listed ones.
    return false;
}

void ErrorLogPage::Shown(const ErrorLogPiece& piece) {
    switch (piece.status) {
    // A file that cannot be read shows kNoErrorsLine and leaves holdsFile_ false, so the next
    // Follow does a full Load.
    case ErrorLogPiece::Status::Unavailable: view_->setPlainText(kNoErrorsLine); break;
    case ErrorLogPiece::Status::Failed:
    // Failed or replaced: the error is reported, while the box stays as Clear left it and the
    // button stays hidden.
    case ErrorLogPiece::Status::Replaced: prompter_.Error(FromLogText(piece.error)); return;
    case ErrorLogPiece::Status::Read:
        view_->setPlainText(Lines(piece, endsWithBreak_));
        holdsFile_ = true;
        file_ = piece.file;
        begin_ = piece.begin;
        end_ = piece.end;
        break;
    }
    earlier_->setVisible(holdsFile_ && begin_ > 0);
    // Marked unmodified so that Follow can tell text the user typed from what was loaded.
    view_->document()->setModified(false);
    view_->moveCursor(QTextCursor::End);
}

void ErrorLogPage::Appended(const ErrorLogPiece& piece) {
    if (piece.bytes.empty()) return;
    bool endsWithBreak = false;
    const QString lines = Lines(piece, endsWithBreak);
    // A line left open goes on; after a whole one the next starts.
    const bool newLine = end_ > begin_ && endsWithBreak_;
    QTextCursor cursor(view_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(newLine ? "\n" + lines : lines);
    // endsWithBreak_ now describes the new last line, for the next append.
    end_ = piece.end;
    endsWithBreak_ = endsWithBreak;
    view_->document()->setModified(false);
    view_->moveCursor(QTextCursor::End);
}

void ErrorLogPage::Prepended(const ErrorLogPiece& piece) {
    if (piece.bytes.empty()) return;
    bool endsWithBreak = false;
    const QString lines = Lines(piece, endsWithBreak);
    // The reader keeps its place in what it was reading.
    QScrollBar* bar = view_->verticalScrollBar();
    // The distance from the bottom is kept because inserting above raises the maximum. Example:
    // maximum 500 and value 300 give 200; if the insert raises the maximum to 800, the value is
    // set to 600.
    const int fromBottom = bar->maximum() - bar->value();
    QTextCursor cursor(view_->document());
    cursor.movePosition(QTextCursor::Start);
    // A piece that ended with a line break is joined with one, so its last line stays apart from
    // the first line already shown.
    cursor.insertText(endsWithBreak ? lines + "\n" : lines);
    begin_ = piece.begin;
    view_->document()->setModified(false);
    bar->setValue(bar->maximum() - fromBottom);
    // Hidden once the start of the file is shown.
    earlier_->setVisible(begin_ > 0);
}

} // namespace mirkal::config
