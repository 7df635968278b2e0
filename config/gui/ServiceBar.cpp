/*
 * Builds the service strip's widgets and sends every action through Request. Request marks the bar
 * busy, runs one ServicePanel step on work_ off the window's thread, then restores the idle look
 * and either shows the outcome or hands it to a follow-up step. SetBusy saves the current look in
 * idle_ before it shows the busy text and puts that look back afterwards, so a failed request
 * leaves the previous state on screen. A restart offer that arrives while busy is parked in
 * restartOffered_ and replayed by OfferWaitingRestart once the running request has finished.
 * Install, remove and the restart offer first read the current state, then ask the user, then
 * issue a second Request.
 */
#include "ServiceBar.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "EightBitText.h"
#include "Glyphs.h"
#include "MainFormTexts.h"
#include "Prompter.h"
#include "common/SystemdUnit.h"

namespace mirkal::config {

// panel_ takes the control and the wait function. prompter_ is a reference, so the Prompter must
// outlive the bar.
ServiceBar::ServiceBar(ServiceControl& control, ServicePanel::Wait wait, Prompter& prompter,
                       std::function<void()> openHelp, QWidget* parent)
    : QFrame(parent), panel_(control, std::move(wait)), prompter_(prompter), openHelp_(std::move(openHelp)) {
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName("Collector service");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->addWidget(new QLabel("Mirkal state: ", this));
    state_ = new QLabel("not installed", this);
    state_->setObjectName("lbService");
    // Passes the label's initial text through SetStateText as well, because only that method keeps
    // the accessible name in step with the text.
    SetStateText(state_->text());
    QFont bold = state_->font();
    bold.setBold(true);
    state_->setFont(bold);
    state_->setMinimumWidth(90);
    row->addWidget(state_);
    start_ = GlyphButton(Glyph::Start, "Start service", this);
    stop_ = GlyphButton(Glyph::Stop, "Stop service", this);
    pause_ = GlyphButton(Glyph::Pause, "Pause service", this);
    restart_ = GlyphButton(Glyph::Restart, "Restart service", this);
    help_ = GlyphButton(Glyph::Help, "Help", this);
    start_->setObjectName("bStart");
    stop_->setObjectName("bStop");
    pause_->setObjectName("bPause");
    restart_->setObjectName("bRestart");
    help_->setObjectName("HelpButton");
    for (QToolButton* b : {start_, stop_, pause_, restart_, help_}) row->addWidget(b);
    // The look before the first refresh, kept when that refresh fails.
    stop_->setEnabled(false);
    pause_->setEnabled(false);
    restart_->setEnabled(false);
    row->addStretch(1);
    auto* startTypeLabel = new QLabel("Start &type", this);
    row->addWidget(startTypeLabel);
    startType_ = new QComboBox(this);
    startTypeLabel->setBuddy(startType_);
    startType_->setObjectName("cbMirkalStart");
    startType_->setAccessibleName("Start type");
    startType_->addItems({"Automatic", "Manual"});
    // Index 0 is Automatic and index 1 is Manual; ChosenStartType and ShowInitialState both rely
    // on this order.
    startType_->setCurrentIndex(0);
    row->addWidget(startType_);
    // SetButtonState replaces this caption with the state's installCaption; the ampersand marks
    // the mnemonic letter, and CurrentLook strips it.
    install_ = new QPushButton("&Uninstall", this);
    install_->setObjectName("btnSvcInst");
    install_->setToolTip("Install or remove the collector service " + FromSettingsText(kServiceUnitName));
    row->addWidget(install_);

    connect(start_, &QToolButton::clicked, this, &ServiceBar::StartClick);
    connect(stop_, &QToolButton::clicked, this, &ServiceBar::StopClick);
    connect(pause_, &QToolButton::clicked, this, &ServiceBar::PauseClick);
    connect(restart_, &QToolButton::clicked, this, &ServiceBar::RestartClick);
    connect(help_, &QToolButton::clicked, this, &ServiceBar::HelpClick);
    connect(install_, &QPushButton::clicked, this, &ServiceBar::InstallClick);
    // Only the user's choices: a selection made from code calls no service.
    connect(startType_, &QComboBox::activated, this, &ServiceBar::ChooseStartType);
}

// Runs CheckService and, only when it yields a state, InitialStartType in a single off-thread job;
// the result is applied on return.
void ServiceBar::ShowInitialState() {
    struct Initial {
        PanelOutcome state;
        std::optional<ServiceStartType> type;
    };
    // Calls SetBusy directly instead of going through Request, so there is no IsBusy guard; this
    // method is for the first call, before any other request. It also saves the constructor's look
    // as idle_.
    SetBusy(true);
    work_.Run(
        [this] {
            Initial initial{panel_.CheckService(), std::nullopt};
            if (initial.state.state) initial.type = panel_.InitialStartType(*initial.state.state);
            return initial;
        },
        [this](const Initial& initial) {
            // SetBusy(false) must run before Show, or the restored idle_ would overwrite the look
            // that SetButtonState sets.
            SetBusy(false);
            Show(initial.state);
            if (initial.type) {
                QSignalBlocker block(startType_);
                // The box's signals are blocked while the index is set from code; Automatic maps
                // to index 0 and any other type to index 1.
                startType_->setCurrentIndex(*initial.type == ServiceStartType::Automatic ? 0 : 1);
            }
            // An Apply pressed during the initial check set restartOffered_, and that offer is
            // made now that work_ is idle.
            OfferWaitingRestart();
        });
}

// Clears the flag before calling OfferRestart, so a waiting offer runs once; if the bar is still
// busy, the flag stays for the next completion.
void ServiceBar::OfferWaitingRestart() {
    if (!restartOffered_ || IsBusy()) return;
    restartOffered_ = false;
    OfferRestart();
}

void ServiceBar::OfferRestart() {
    // While a request runs, the offer is recorded and made later; several offers in that time
    // collapse into one flag.
    if (IsBusy()) {
        restartOffered_ = true;
        return;
    }
    // The state is read afresh instead of being taken from the label.
    Request([](ServicePanel& panel) { return panel.CheckService(); },
            [this](const PanelOutcome& now) {
                Show(now);
                // An error, already reported by Show, or any state other than Running or Paused
                // ends the offer without a question.
                if (now.error || (*now.state != ServiceState::Running && *now.state != ServiceState::Paused)) return;
                if (!prompter_.Show(Prompter::Kind::Confirmation, Prompter::Buttons::YesNo, kRestartQuestion)) return;
                // This nested Request is accepted because the outer request cleared busy before
                // running this continuation; its outcome goes to Show.
                Request([](ServicePanel& panel) { return panel.Restart(); });
            });
}

// A request made while another runs is dropped without notice; OfferRestart checks IsBusy first so
// that its offer is not lost.
void ServiceBar::Request(std::function<PanelOutcome(ServicePanel&)> step,
                         std::function<void(const PanelOutcome&)> next) {
    if (IsBusy()) return;
    SetBusy(true);
    // step receives panel_ and runs on work_'s thread, so it must not touch any widget.
    work_.Run([this, step = std::move(step)] { return step(panel_); },
              [this, next = std::move(next)](const PanelOutcome& outcome) {
                  // Busy is cleared before next runs, so a continuation can start its own Request.
                  // The waiting restart is checked only after next, so a follow-up step started by
                  // next goes first and the offer keeps waiting.
                  SetBusy(false);
                  if (next)
                      next(outcome);
                  else
                      Show(outcome);
                  OfferWaitingRestart();
              });
}

void ServiceBar::SetBusy(bool busy) {
    // The state buttons, the start type and install wait; Help does not.
    if (busy) {
        // Captures what the bar shows now so that leaving the busy state restores it.
        idle_ = CurrentLook();
        SetStateText(kServiceBusyText);
        QPalette palette = state_->palette();
        // While busy, the state text uses the application's default text colour instead of the
        // state's colour.
        palette.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
        state_->setPalette(palette);
        setCursor(Qt::BusyCursor);
    } else {
        SetStateText(idle_.stateText);
        QPalette palette = state_->palette();
        palette.setColor(QPalette::WindowText, idle_.stateColour);
        state_->setPalette(palette);
        unsetCursor();
    }
    // A state button is enabled only when the bar is not busy and the button was enabled in the
    // saved look; help_ is never touched here.
    start_->setEnabled(!busy && idle_.start);
    stop_->setEnabled(!busy && idle_.stop);
    pause_->setEnabled(!busy && idle_.pause);
    restart_->setEnabled(!busy && idle_.restart);
    startType_->setEnabled(!busy);
    install_->setEnabled(!busy);
}

void ServiceBar::SetStateText(const QString& text) {
    state_->setText(text);
    // A screen reader says the caption with the state.
    state_->setAccessibleName("Mirkal state: " + text);
}

// code is a ServiceState cast to int. When LookOfState has nothing for it, the bar is left exactly
// as it was.
void ServiceBar::SetButtonState(int code) {
    const auto look = LookOfState(code);
    if (!look) return;
    SetStateText(look->stateText);
    QPalette palette = state_->palette();
    // The colour is packed as red, green, blue bytes: 0x336699 gives 51, 102, 153. With no colour,
    // the application's default text colour is used.
    if (look->colour)
        palette.setColor(QPalette::WindowText,
                         QColor((*look->colour >> 16) & 0xFF, (*look->colour >> 8) & 0xFF, *look->colour & 0xFF));
    else
        palette.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
    state_->setPalette(palette);
    // Puts the mnemonic ampersand back, since looks carry the caption without it.
    install_->setText(QString("&") + look->installCaption);
    start_->setEnabled(look->start);
    stop_->setEnabled(look->stop);
    pause_->setEnabled(look->pause);
    restart_->setEnabled(look->restart);
}

// An error goes to the prompter and leaves the bar unchanged; an outcome with neither an error nor
// a state changes nothing.
void ServiceBar::Show(const PanelOutcome& outcome) {
    if (outcome.error) {
        prompter_.Error(FromSettingsText(outcome.error->Text()));
        return;
    }
    if (outcome.state) SetButtonState(static_cast<int>(*outcome.state));
}

ServiceStartType ServiceBar::ChosenStartType() const {
    // Any index other than 1, including -1 for an empty box, reads as Automatic.
    return startType_->currentIndex() == 1 ? ServiceStartType::Manual : ServiceStartType::Automatic;
}

// Each click handler is a single Request with no continuation, so its outcome goes straight to
// Show; a click made while busy is dropped.
void ServiceBar::StartClick() {
    Request([](ServicePanel& panel) { return panel.StartClick(); });
}
void ServiceBar::StopClick() {
    Request([](ServicePanel& panel) { return panel.StopClick(); });
}
void ServiceBar::PauseClick() {
    Request([](ServicePanel& panel) { return panel.PauseClick(); });
}
void ServiceBar::RestartClick() {
    Request([](ServicePanel& panel) { return panel.RestartClick(); });
}
void ServiceBar::HelpClick() { openHelp_(); }

// The start type is read on the window's thread before the worker starts. Install runs when the
// fresh check finds NotInstalled; any other state leads to removal after a Yes/Cancel warning.
void ServiceBar::InstallClick() {
    const ServiceStartType type = ChosenStartType();
    Request([](ServicePanel& panel) { return panel.CheckService(); },
            [this, type](const PanelOutcome& now) {
                if (now.error) return Show(now);
                if (*now.state == ServiceState::NotInstalled)
                    return Request([type](ServicePanel& panel) { return panel.Install(type); });
                if (!prompter_.Show(Prompter::Kind::Warning, Prompter::Buttons::YesCancel, kRemoveQuestion)) return;
                Request([](ServicePanel& panel) { return panel.Remove(); });
            });
}

// Sets the index first, so ChosenStartType reads position even when this is called directly
// instead of from the activated signal.
void ServiceBar::ChooseStartType(int position) {
    startType_->setCurrentIndex(position);
    const ServiceStartType type = ChosenStartType();
    // The start-type change is wrapped in a PanelOutcome so that it goes through Request, with the
    // same busy handling and Show, as the other actions.
    Request([type](ServicePanel& panel) { return PanelOutcome{panel.ChangeStartType(type), std::nullopt}; });
}

// The install caption is stored without its ampersand, matching installCaption, which
// SetButtonState prefixes with one.
ServiceBar::Look ServiceBar::CurrentLook() const {
    return {state_->text(),        state_->palette().color(QPalette::WindowText),
            QString(install_->text()).remove('&'), start_->isEnabled(),
            stop_->isEnabled(),    pause_->isEnabled(),
            restart_->isEnabled()};
}

QString ServiceBar::StartTypeText() const { return startType_->currentText(); }

} // namespace mirkal::config
