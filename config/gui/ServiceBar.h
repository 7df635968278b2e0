#pragma once
#include <functional>

#include <QColor>
#include <QFrame>

#include "OffThread.h"
#include "ServicePanel.h"

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace mirkal::config {

class Prompter;

// The strip across the top: the collector service's state, its four state
// buttons, Help, the start type and install or remove. Every action goes
// through the ServicePanel off the window's thread; while one runs the bar
// shows that it is busy and takes no other request, and the rest of the
// window goes on. A failure is shown and the bar keeps its look. Questions
// asked midway (remove? restart?) are asked on the window's thread between
// the steps.
class ServiceBar : public QFrame {
    Q_OBJECT
public:
    ServiceBar(ServiceControl& control, ServicePanel::Wait wait, Prompter& prompter, std::function<void()> openHelp,
               QWidget* parent = nullptr);

    // At window creation: the state, and the start type of an installed
    // service (chosen from code, so no service call follows).
    void ShowInitialState();
    // "Apply Changes": offers the restart to a running or paused service;
    // after the request that runs now, if one does.
    void OfferRestart();
    // A request to the service manager is under way.
    bool IsBusy() const { return work_.Busy(); }

    void StartClick();  // start, or continue when paused
    void StopClick();
    void PauseClick();
    void RestartClick();
    void InstallClick();  // acts on the state found now, not on the caption
    void HelpClick();
    // The user picks "Automatic" (0) or "Manual" (1).
    void ChooseStartType(int position);

    struct Look {
        QString stateText;
        QColor stateColour;
        QString installCaption;
        bool start, stop, pause, restart;
        bool operator==(const Look&) const = default;
    };
    Look CurrentLook() const;
    QString StartTypeText() const;

private:
    // Runs step off the window's thread; then shows its outcome, or hands
    // it to next.
    void Request(std::function<PanelOutcome(ServicePanel&)> step,
                 std::function<void(const PanelOutcome&)> next = nullptr);
    void SetBusy(bool busy);
    // Apply's offer, once no request runs.
    void OfferWaitingRestart();
    void Show(const PanelOutcome& outcome);
    void SetButtonState(int code);
    void SetStateText(const QString& text);
    ServiceStartType ChosenStartType() const;

    ServicePanel panel_;
    Prompter& prompter_;
    std::function<void()> openHelp_;
    QLabel* state_;
    QToolButton* start_;
    QToolButton* stop_;
    QToolButton* pause_;
    QToolButton* restart_;
    QToolButton* help_;
    QComboBox* startType_;
    QPushButton* install_;
    // What the bar showed before it turned busy; shown again after.
    Look idle_{};
    // An offer to restart that waits for the running request.
    bool restartOffered_ = false;
    // Last, so that its end waits for the work before the panel goes.
    OffThread work_{this};
};

} // namespace mirkal::config
