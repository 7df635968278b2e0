/*
 * Assembles the main window: the service bar, three tabs, a bottom row of save buttons, and two
 * timers for the clock and the error log. FormCreate loads the settings once into config_, which
 * the pages fill from. SaveAllClick gathers the pages back into config_ and writes it with
 * SaveConfiguration, asking before it overwrites a file that another program changed. An
 * unreadable settings file is recorded in settingsReadError_, which then blocks every save. The
 * error-log page holds its text only while it is shown; otherwise the log timer marks its tab when
 * the log changes.
 */
#include "TMainForm.h"

#include <QAction>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "CommonSettingsPage.h"
#include "DatabasesPage.h"
#include "common/DateTime.h"
#include "EightBitText.h"
#include "ErrorLogPage.h"
#include "Glyphs.h"
#include "MainFormTexts.h"
#include "ServiceBar.h"
#include "common/SettingsKeys.h"
#include "common/ValueEncoding.h"

namespace mirkal::config {
namespace {

// Converts settings-file text to a QString for display, the same conversion used for paths and
// error texts.
QString Q(const std::string& text) { return FromSettingsText(text); }

// Key in the user's QSettings under which saveGeometry's bytes are kept between runs.
constexpr const char* kWindowGeometryKey = "MainWindow/geometry";

} // namespace

// Initialization follows member order: services_ comes first, so prompter_ can dereference
// services_.prompter, which must not be null, and errorLog_ comes after both.
TMainForm::TMainForm(MainFormServices services, QWidget* parent)
    : QMainWindow(parent),
      services_(std::move(services)),
      prompter_(*services_.prompter),
      errorLog_(new ErrorLogPage((services_.logDirectory.empty() ? services_.homeDirectory : services_.logDirectory) +
                                     std::string(keys::kErrorLogFileName),
                                 *services_.clock, prompter_, this)) {
    setWindowTitle(kApplicationTitle);
    setObjectName("MainForm");
    CreateMenu();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 2, 4, 4);
    // The service bar takes the service control and the prompter by reference, so both must
    // outlive the window.
    serviceBar_ = new ServiceBar(*services_.service, services_.wait, prompter_, services_.openHelp, central);
    layout->addWidget(serviceBar_);
    OptionsTabs = new QTabWidget(central);
    OptionsTabs->setObjectName("OptionsTabs");
    commonPage_ = new CommonSettingsPage(prompter_, this);
    TabCommon = commonPage_;
    // config_ is handed over by reference before LoadSettings fills it. The lambda lets the
    // databases page ask the common page for the current, possibly unsaved, SampleAllDatabases
    // value.
    databasesPage_ = new DatabasesPage(config_, *services_.infoReader, prompter_,
                                       [this] { return commonPage_->SampleAllDatabases(); }, this);
    connect(databasesPage_, &DatabasesPage::StatusChanged, this,
            [this](const QString& text) { statusBar()->showMessage(text); });
    TabDatabases = databasesPage_;
    TabErrLog = errorLog_;
    OptionsTabs->addTab(TabCommon, "&Common");
    OptionsTabs->addTab(TabDatabases, "&Databases");
    OptionsTabs->addTab(TabErrLog, "Error &log");
    // The current tab is chosen before currentChanged is connected, so no OptionsTabsChange runs
    // during construction.
    OptionsTabs->setCurrentWidget(TabDatabases);
    layout->addWidget(OptionsTabs, 1);
    layout->addWidget(CreateBottomBar());
    setCentralWidget(central);

    // The clock and the error-log watch run for the window's lifetime.
    TM = new QTimer(this);
    TM->setInterval(1000);
    connect(TM, &QTimer::timeout, this, &TMainForm::TMTimer);
    LogTimer = new QTimer(this);
    LogTimer->setInterval(5000);
    connect(LogTimer, &QTimer::timeout, this, &TMainForm::LogTimerTimer);
    connect(OptionsTabs, &QTabWidget::currentChanged, this, [this] { OptionsTabsChange(); });

    PlaceWindow();

    // Settings are loaded and the service check is started before the timers start, so the first
    // tick finds the pages filled.
    FormCreate();
    TM->start();
    LogTimer->start();
}

TMainForm::~TMainForm() = default;

std::string TMainForm::SettingsPath() const { return services_.homeDirectory + std::string(keys::kSettingsFileName); }

// ---------------------------------------------------------------- layout

void TMainForm::PlaceWindow() {
    // Room for the tree and the panel side by side, on a 1280x800 screen too.
    QSize size(1000, 680);
    // The default size is cut down to the screen's available area (1000x680 on an 800x600 area
    // becomes 800x600) and the window is centred there.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        size = size.boundedTo(screen->availableGeometry().size());
        resize(size);
        move(screen->availableGeometry().center() - rect().center());
    } else {
        resize(size);
    }
    // A saved geometry overrides this size and position; when the value is empty or invalid,
    // restoreGeometry fails and the centred default stays.
    if (services_.windowSettings) restoreGeometry(services_.windowSettings->value(kWindowGeometryKey).toByteArray());
}

// Each action calls the matching callback in services_; an empty std::function throws when called,
// so all three must be set.
void TMainForm::CreateMenu() {
    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("Help1");
    QAction* using1 = help->addAction("Using Mirkal");
    using1->setObjectName("UsingMirkal1");
    connect(using1, &QAction::triggered, this, [this] { services_.openHelp(); });
    QAction* contact = help->addAction("Contact us");
    contact->setObjectName("Contactus1");
    connect(contact, &QAction::triggered, this, [this] { services_.openContact(); });
    help->addSeparator();
    QAction* about = help->addAction("About");
    about->setObjectName("About1");
    connect(about, &QAction::triggered, this, [this] { services_.showAbout(); });
}

// Save all ignores SaveAllClick's result, while Apply uses it to decide whether to offer a
// restart.
QWidget* TMainForm::CreateBottomBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    auto* saveAll = new QPushButton("&Save all info", bar);
    saveAll->setObjectName("SaveAllButton");
    auto* apply = new QPushButton("&Apply Changes", bar);
    apply->setObjectName("SaveButton");
    row->addWidget(saveAll);
    row->addStretch(1);
    row->addWidget(apply);
    connect(saveAll, &QPushButton::clicked, this, [this] { SaveAllClick(); });
    connect(apply, &QPushButton::clicked, this, &TMainForm::SaveButtonClick);
    return bar;
}

// ---------------------------------------------------------------- start and close

void TMainForm::FormCreate() {
    // Time texts are "hh:mm:ss" whatever the locale (FormatTimeOfDay); the
    // error-log stamp was set when the page's watch was made.
    LoadSettings();
    // The service check runs off the window's thread, and its result reaches the bar later.
    serviceBar_->ShowInitialState();
}

// A failed load still fills the pages, from an empty file, so the window shows default values.
void TMainForm::LoadSettings() {
    std::string error;
    const auto file = ProfileFile::Load(SettingsPath(), &error);
    if (!file) {
        // Shown empty, and never saved over: a save would lose what the file holds.
        settingsReadError_ = error;
        prompter_.Error(Q(error) + "\r\n" + kUnreadableSettingsNote);
    }
    // Only the common values are copied into config_ here; the whole loaded configuration,
    // including the tree and baseline, goes to the databases page.
    Configuration loaded = LoadConfiguration(file ? *file : ProfileFile{});
    config_.common = loaded.common;
    commonPage_->Fill(config_.common);
    databasesPage_->Load(std::move(loaded));
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Asked every time: the window keeps no record of unsaved changes.
    if (prompter_.Show(Prompter::Kind::Warning, Prompter::Buttons::OkCancel, kCloseQuestion)) {
        // The geometry is stored only when the close goes ahead.
        if (services_.windowSettings) services_.windowSettings->setValue(kWindowGeometryKey, saveGeometry());
        event->accept();
    } else {
        event->ignore();
    }
}

// ---------------------------------------------------------------- save

bool TMainForm::SaveAllClick() {
    // While the settings file could not be read, every save is refused with the same message shown
    // at load.
    if (settingsReadError_) {
        prompter_.Error(Q(*settingsReadError_) + "\r\n" + kUnreadableSettingsNote);
        return false;
    }
    // The databases page first stores its open panel into the tree; if that fails, nothing is
    // saved.
    if (!databasesPage_->StoreSelected()) return false;
    config_.common = commonPage_->Values();
    SaveResult saved = SaveConfiguration(SettingsPath(), config_);
    // A file changed by another program is written only after a Yes. The second call passes
    // overwrite, so the comparison with the baseline is skipped.
    if (saved.changedElsewhere) {
        if (!prompter_.Show(Prompter::Kind::Confirmation, Prompter::Buttons::YesNo,
                            Q(*saved.error) + "\r\n" + kSaveOverQuestion))
            return false;
        saved = SaveConfiguration(SettingsPath(), config_, true);
    }
    if (saved.error) {
        prompter_.Error(Q(*saved.error));
        return false;
    }
    statusBar()->showMessage("Saved to " + Q(SettingsPath()));
    return true;
}

// The restart is offered only after a save succeeds.
void TMainForm::SaveButtonClick() {
    if (!SaveAllClick()) return;
    serviceBar_->OfferRestart();
}

// ---------------------------------------------------------------- service bar

void TMainForm::TMTimer() { databasesPage_->ShowTime(Q(FormatTimeOfDay(TimeOfDay(services_.clock->Now())))); }

// ---------------------------------------------------------------- error log

bool TMainForm::IsErrorTabHighlighted() const { return errorTabHighlighted_; }

// Highlighting sets four things on the Error log tab: red text, the Stop glyph as its icon, an
// accessible name and a tooltip. Clearing resets each one, and an invalid QColor restores the
// default text colour.
void TMainForm::SetErrorTabHighlighted(bool highlighted) {
    errorTabHighlighted_ = highlighted;
    const int index = OptionsTabs->indexOf(TabErrLog);
    OptionsTabs->tabBar()->setTabTextColor(index, highlighted ? QColor(200, 0, 0) : QColor());
    OptionsTabs->setTabIcon(index, highlighted ? GlyphIcon(Glyph::Stop) : QIcon());
    // The red is said too, not only shown.
    OptionsTabs->tabBar()->setAccessibleTabName(index, highlighted ? kNewErrorsTabName : kErrorsTabName);
    OptionsTabs->setTabToolTip(index, highlighted ? kNewErrorsTip : QString());
}

// Leaving the Error log tab drops its text; opening it clears the highlight and reads the log
// again.
void TMainForm::OptionsTabsChange() {
    if (OptionsTabs->currentWidget() != TabErrLog) {
        // The text is held only while the page is shown.
        errorLog_->Clear();
        return;
    }
    SetErrorTabHighlighted(false);
    errorLog_->Load();
}

// Runs every 5 seconds. A changed log is passed to Follow when its tab is shown; otherwise only
// the tab is marked, and the mark stays until the tab is opened.
void TMainForm::LogTimerTimer() {
    if (!errorLog_->LogChanged()) return;
    if (OptionsTabs->currentWidget() == TabErrLog)
        errorLog_->Follow();
    else
        SetErrorTabHighlighted(true);
}

} // namespace mirkal::config
