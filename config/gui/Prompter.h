#pragma once
#include <optional>

#include <QString>

namespace mirkal::config {

// Every modal question and message of the window goes through here, so
// tests can answer them.
class Prompter {
public:
    enum class Kind { Information, Warning, Error, Confirmation, Plain };
    enum class Buttons { Ok, OkCancel, YesNo, YesCancel };

    virtual ~Prompter() = default;
    // True for OK or Yes.
    virtual bool Show(Kind kind, Buttons buttons, const QString& text) = 0;
    // None when cancelled.
    virtual std::optional<QString> AskText(const QString& title, const QString& label) = 0;
    virtual std::optional<QString> ChooseDirectory(const QString& title, const QString& start) = 0;
    virtual void Beep() = 0;

    void Error(const QString& text) { Show(Kind::Error, Buttons::Ok, text); }
    void Information(const QString& text) { Show(Kind::Information, Buttons::Ok, text); }
};

} // namespace mirkal::config
