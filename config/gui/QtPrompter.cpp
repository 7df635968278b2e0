/*
 * Answers the prompter's calls with Qt dialogs parented to parent_. Show builds a message box
 * titled with the application title, maps Kind to an icon and Buttons to a set of standard
 * buttons, and reports whether the affirmative button was pressed. AskText and ChooseDirectory
 * turn a cancelled dialog into no value.
 */
#include "QtPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "MainFormTexts.h"

namespace mirkal::config {

bool QtPrompter::Show(Kind kind, Buttons buttons, const QString& text) {
    QMessageBox box(parent_);
    box.setWindowTitle(QString::fromUtf8(kApplicationTitle));
    QString shown = text;
    // Some texts, such as kCloseQuestion, use \r\n line ends; they are reduced to \n for the box.
    shown.replace("\r\n", "\n");
    box.setText(shown);
    switch (kind) {
    case Kind::Information: box.setIcon(QMessageBox::Information); break;
    case Kind::Warning: box.setIcon(QMessageBox::Warning); break;
    case Kind::Error: box.setIcon(QMessageBox::Critical); break;
    case Kind::Confirmation: box.setIcon(QMessageBox::Question); break;
    case Kind::Plain: box.setIcon(QMessageBox::NoIcon); break;
    }
    QMessageBox::StandardButton yes = QMessageBox::Ok;
    switch (buttons) {
    case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case Buttons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        yes = QMessageBox::Yes;
        break;
    case Buttons::YesCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
        yes = QMessageBox::Yes;
        break;
    }
    // Ok or Yes is the default, so Enter accepts. Any other way of closing the box, Escape
    // included, returns false.
    box.setDefaultButton(yes);
    return box.exec() == yes;
}

std::optional<QString> QtPrompter::AskText(const QString& title, const QString& label) {
    bool ok = false;
    QString text = QInputDialog::getText(parent_, title, label, QLineEdit::Normal, QString(), &ok);
    // A cancelled input dialog gives no value, while an accepted empty text comes back as an empty
    // string.
    if (!ok) return std::nullopt;
    return text;
}

std::optional<QString> QtPrompter::ChooseDirectory(const QString& title, const QString& start) {
    QString dir = QFileDialog::getExistingDirectory(parent_, title, start);
    // An empty path means the dialog was cancelled.
    if (dir.isEmpty()) return std::nullopt;
    return dir;
}

void QtPrompter::Beep() { QApplication::beep(); }

} // namespace mirkal::config
