#include "ErrorLogPage.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QVBoxLayout>

#include "EightBitText.h"
#include "Prompter.h"

namespace mirkal::config {

ErrorLogPage::ErrorLogPage(std::string logPath, const Clock& clock, Prompter& prompter, QWidget* parent)
    : QWidget(parent), view_(new QPlainTextEdit(this)), watch_(std::move(logPath), clock), prompter_(prompter) {
    setObjectName("TabErrLog");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    view_->setObjectName("ErrLogView");
    view_->setAccessibleName("Error log");
    view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(view_);
}

void ErrorLogPage::Clear() { view_->clear(); }
QString ErrorLogPage::Text() const { return view_->toPlainText(); }
int ErrorLogPage::CaretPosition() const { return view_->textCursor().position(); }
bool ErrorLogPage::LogChanged() { return watch_.Poll(); }

void ErrorLogPage::Load() {
    view_->clear();
    const ErrorLogContent content = ReadErrorLog(watch_.Path());
    switch (content.status) {
    case ErrorLogContent::Status::Unavailable: view_->setPlainText(kNoErrorsLine); break;
    case ErrorLogContent::Status::Failed: prompter_.Error(FromLogText(content.error)); return;
    case ErrorLogContent::Status::Read: {
        QStringList lines;
        lines.reserve(static_cast<qsizetype>(content.lines.size()));
        for (const auto& line : content.lines) lines << FromLogText(line);
        view_->setPlainText(lines.join('\n'));
        break;
    }
    }
    view_->moveCursor(QTextCursor::End);
}

} // namespace mirkal::config
