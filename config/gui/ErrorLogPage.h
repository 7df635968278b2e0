#pragma once
#include <string>

#include <QWidget>

#include "Clock.h"
#include "ErrorLogWatch.h"

class QPlainTextEdit;

namespace mirkal::config {

class Prompter;

// The page "Error log": mirkal.log as plain text, held only while the page
// is shown, and the watch that tells when the collector wrote to it.
class ErrorLogPage : public QWidget {
    Q_OBJECT
public:
    ErrorLogPage(std::string logPath, const Clock& clock, Prompter& prompter, QWidget* parent = nullptr);

    // Reads the whole file, the caret after its end; a file that cannot be
    // opened shows the no-errors line, any other failure is reported.
    void Load();
    void Clear();
    QString Text() const;
    int CaretPosition() const;
    // True when the file changed since the last look.
    bool LogChanged();

private:
    QPlainTextEdit* view_;
    ErrorLogWatch watch_;
    Prompter& prompter_;
};

} // namespace mirkal::config
