/*
 * Stands in for every dialog the window opens. Show records each message and returns the next
 * queued Yes/No answer. AskText returns the next queued text or a cancel. ChooseDirectory always
 * returns the one path set in directory. Tests fill the queues before the call that asks, then
 * read shown, asked and beeps to see what the user would have met.
 */
#pragma once
#include <deque>
#include <vector>

#include <QString>

#include "Prompter.h"

namespace mirkal::config::test {

// Answers the window's questions from queues and records what was shown.
class FakePrompter : public Prompter {
public:
    struct Shown {
        Kind kind;
        Buttons buttons;
        QString text;
    };
    std::vector<Shown> shown;
    std::deque<bool> answers;  // empty: Yes/OK
    std::deque<std::optional<QString>> texts;
    std::optional<QString> directory;
    int beeps = 0;

    bool Show(Kind kind, Buttons buttons, const QString& text) override {
        shown.push_back({kind, buttons, text});
        // When the queue is empty, every question is answered Yes/OK, so a test only has to queue
        // the refusals.
        if (answers.empty()) return true;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<QString> AskText(const QString& title, const QString& label) override {
        asked.push_back(title + "|" + label);
        // An empty queue and a queued nullopt both read as the user cancelling the dialog.
        if (texts.empty()) return std::nullopt;
        const bool answered = texts.front().has_value();
        const QString text = answered ? *texts.front() : QString();
        texts.pop_front();
        if (!answered) return std::nullopt;
        return text;
    }
    std::optional<QString> ChooseDirectory(const QString&, const QString&) override { return directory; }
    void Beep() override { ++beeps; }

    std::vector<QString> asked;
    QString Last() const { return shown.empty() ? QString() : shown.back().text; }
    std::vector<QString> Texts() const {
        std::vector<QString> result;
        for (const auto& s : shown) result.push_back(s.text);
        return result;
    }
};

} // namespace mirkal::config::test
