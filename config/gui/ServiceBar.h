#pragma once
#include <functional>

#include <QColor>
#include <QFrame>

#include "ServicePanel.h"

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace mirkal::config {

class Prompter;

// The strip across the top: the collector service's state, its four state
// buttons, Help, the start type and install or remove. Every action goes
// through the ServicePanel; a failure is shown and the bar keeps its look.
class ServiceBar : public QFrame {
    Q_OBJECT
public:
    ServiceBar(ServicePanel& panel, Prompter& prompter, std::function<void()> openHelp, QWidget* parent = nullptr);

    // At window creation: the state, and the start type of an installed
    // service (chosen from code, so no service call follows).
    void ShowInitialState();
    // "Apply Changes": offers the restart to a running or paused service.
    void OfferRestart();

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
    void Show(const PanelOutcome& outcome);
    void SetButtonState(int code);
    ServiceStartType ChosenStartType() const;

    ServicePanel& panel_;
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
};

} // namespace mirkal::config
