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
#include "SystemdUnit.h"

namespace mirkal::config {

ServiceBar::ServiceBar(ServicePanel& panel, Prompter& prompter, std::function<void()> openHelp, QWidget* parent)
    : QFrame(parent), panel_(panel), prompter_(prompter), openHelp_(std::move(openHelp)) {
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName("Collector service");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->addWidget(new QLabel("Mirkal state: ", this));
    state_ = new QLabel("not installed", this);
    state_->setObjectName("lbService");
    state_->setAccessibleName("Mirkal state");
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
    row->addWidget(new QLabel("Start type", this));
    startType_ = new QComboBox(this);
    startType_->setObjectName("cbMirkalStart");
    startType_->setAccessibleName("Start type");
    startType_->addItems({"Automatic", "Manual"});
    startType_->setCurrentIndex(0);
    row->addWidget(startType_);
    install_ = new QPushButton("Uninstall", this);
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

void ServiceBar::ShowInitialState() {
    const PanelOutcome state = panel_.CheckService();
    Show(state);
    if (!state.state) return;
    if (auto type = panel_.InitialStartType(*state.state)) {
        QSignalBlocker block(startType_);
        startType_->setCurrentIndex(*type == ServiceStartType::Automatic ? 0 : 1);
    }
}

void ServiceBar::OfferRestart() {
    const PanelOutcome now = panel_.CheckService();
    if (now.error) return Show(now);
    if (*now.state != ServiceState::Running && *now.state != ServiceState::Paused) return;
    if (!prompter_.Show(Prompter::Kind::Confirmation, Prompter::Buttons::YesNo, kRestartQuestion)) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const PanelOutcome restarted = panel_.Restart();
    QApplication::restoreOverrideCursor();
    Show(restarted);
}

void ServiceBar::SetButtonState(int code) {
    const auto look = LookOfState(code);
    if (!look) return;
    state_->setText(look->stateText);
    QPalette palette = state_->palette();
    if (look->colour)
        palette.setColor(QPalette::WindowText,
                         QColor((*look->colour >> 16) & 0xFF, (*look->colour >> 8) & 0xFF, *look->colour & 0xFF));
    else
        palette.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
    state_->setPalette(palette);
    install_->setText(look->installCaption);
    start_->setEnabled(look->start);
    stop_->setEnabled(look->stop);
    pause_->setEnabled(look->pause);
    restart_->setEnabled(look->restart);
}

void ServiceBar::Show(const PanelOutcome& outcome) {
    if (outcome.error) {
        prompter_.Error(FromSettingsText(outcome.error->Text()));
        return;
    }
    if (outcome.state) SetButtonState(static_cast<int>(*outcome.state));
}

ServiceStartType ServiceBar::ChosenStartType() const {
    return startType_->currentIndex() == 1 ? ServiceStartType::Manual : ServiceStartType::Automatic;
}

void ServiceBar::StartClick() { Show(panel_.StartClick()); }
void ServiceBar::StopClick() { Show(panel_.StopClick()); }
void ServiceBar::PauseClick() { Show(panel_.PauseClick()); }
void ServiceBar::RestartClick() { Show(panel_.RestartClick()); }
void ServiceBar::HelpClick() { openHelp_(); }

void ServiceBar::InstallClick() {
    Show(panel_.InstallOrRemove(ChosenStartType(), [this] {
        return prompter_.Show(Prompter::Kind::Warning, Prompter::Buttons::YesCancel, kRemoveQuestion);
    }));
}

void ServiceBar::ChooseStartType(int position) {
    startType_->setCurrentIndex(position);
    if (auto error = panel_.ChangeStartType(ChosenStartType())) prompter_.Error(FromSettingsText(error->Text()));
}

ServiceBar::Look ServiceBar::CurrentLook() const {
    return {state_->text(),        state_->palette().color(QPalette::WindowText),
            install_->text(),      start_->isEnabled(),
            stop_->isEnabled(),    pause_->isEnabled(),
            restart_->isEnabled()};
}

QString ServiceBar::StartTypeText() const { return startType_->currentText(); }

} // namespace mirkal::config
