/*
 * Declares the Prompter used at run time. It keeps a parent widget pointer, null by default, that
 * SetParent can replace once the window meant to own the dialogs exists.
 */
#pragma once
#include "Prompter.h"

class QWidget;

namespace mirkal::config {

// The real dialogs: message boxes, input dialog, folder browser.
class QtPrompter : public Prompter {
public:
    explicit QtPrompter(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    bool Show(Kind kind, Buttons buttons, const QString& text) override;
    std::optional<QString> AskText(const QString& title, const QString& label) override;
    std::optional<QString> ChooseDirectory(const QString& title, const QString& start) override;
    void Beep() override;

private:
    QWidget* parent_;
};

} // namespace mirkal::config
