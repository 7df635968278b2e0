/*
 * Drives the log viewer's main window through its widgets, the way a user would, using GoogleTest
 * and QtTest. Each test gets a fresh temporary home: an ini file whose Common section points at a
 * copy of the sample logs, plus settings stores redirected into that home, so no run reads or
 * changes the user's own. MakeForm builds and shows a window whose error and message callbacks
 * append to lists the tests inspect. Helpers find children by object name, add rows to the list's
 * selection, write synthetic logs and count drawn points. Most tests select logs, press actions by
 * name, then compare labels, view-state ranges and chart series.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSpinBox>
#include <QTreeView>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QSet>
#include <QSplitter>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTest>
#include <QTimer>
#include <QScreen>
#include <functional>
#include <cmath>
#include <QAbstractItemModelTester>

#include "ChartData.h"
#include "ViewMath.h"
#include "LogFileList.h"
#include "TChartForm.h"
#include "MarkLabels.h"
#include "TRChart.h"
#include "ViewState.h"
#include "WhatHappenedPanel.h"

using namespace mirkal::viewer;

namespace {

const QString kData = QStringLiteral(MIRKAL_VIEWER_TEST_DATA);

// A home directory with mirkal.ini and a data directory holding the sample logs.
class ChartFormTest : public ::testing::Test {
protected:
    // Order matters here. The data directory is filled and the ini written before any window
    // exists, because a window reads them when it is built. The C locale keeps number formatting
    // and parsing the same on every machine.
    void SetUp() override {
        std::setlocale(LC_ALL, "C");
        ASSERT_TRUE(home_.isValid());
        // The sample logs end up here; StartUpState expects exactly four names.
        dataDir_ = home_.path() + "/logs";
        QDir().mkpath(dataDir_);
        for (const QString& name : QDir(kData).entryList({"*.tmd"}, QDir::Files))
            QFile::copy(kData + "/" + name, dataDir_ + "/" + name);
        // Keys end in CRLF like the rest of the ini. Later calls of WriteSettings truncate the
        // file, so this DataPath holds only until a test writes its own keys.
        WriteSettings("DataPath=" + dataDir_ + "\r\n");
        // Companion programs are looked up in a settings store of this test only.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home_.path() + "/settings");
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home_.path() + "/settings");
        // Both formats and both scopes are redirected. A key that a test writes for the whole
        // machine therefore lands in this temporary home and disappears with it.
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, home_.path() + "/system-settings");
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, home_.path() + "/system-settings");
    }

    // Replaces the whole ini with a Common section followed by commonKeys, so keys from an earlier
    // call are gone; each key must carry its own CRLF. If the file cannot be opened, the ASSERT
    // leaves only this helper, and the test records the failure but goes on.
    void WriteSettings(const QString& commonKeys) {
        QFile ini(home_.path() + "/mirkal.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(("[Common]\r\n" + commonKeys).toUtf8());
    }

    // The home is passed with a trailing separator. Showing the window and running pending events
    // once lets layouts settle before a test measures pixels or reads labels. The fixed 900x600
    // size keeps pixel positions the same across runs.
    std::unique_ptr<TChartForm> MakeForm() {
        auto form = std::make_unique<TChartForm>(home_.path() + "/");
        // Errors and messages go to lists instead of dialogs, so no modal box blocks the run and
        // tests can compare their exact text.
        form->showError = [this](const QString& m) { errors_ << m; };
        form->showMessage = [this](const QString& m) { messages_ << m; };
        form->resize(900, 600);
        form->show();
        QApplication::processEvents();
        return form;
    }

    // The list of names in the file-list part.
    static QListView* ListView(const TChartForm& form) { return FileList(form)->findChild<QListView*>("FileNames"); }

    // As a user adds names to the selection with Ctrl+click.
    static void Select(TChartForm& form, const QStringList& names) {
        // Adds to the current selection and never clears it, so two calls leave both sets
        // selected. Each name must match exactly one row. Otherwise the ASSERT ends only this
        // helper with a failure recorded, and the remaining names are not selected.
        QAbstractItemModel* model = ListView(form)->model();
        for (const QString& name : names) {
            const auto found = model->match(model->index(0, 0), Qt::DisplayRole, name, -1, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << name.toStdString();
            ListView(form)->selectionModel()->select(found[0], QItemSelectionModel::Select);
        }
    }

    // A day of one-minute samples from 08:00: "Next" rises by 5 and by 2
    // in turn, the oldest ones creep, a few transactions are active.
    void WriteDay(const QString& name, int lines = 240) {
        QFile log(dataDir_ + "/" + name);
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        // First lines worked out: i=0 adds 2, writing "08:00,1000,1000,4982,5002,0"; i=1 adds 5,
        // writing "08:01,1001,1002,4987,5007,1". With the default 240 lines the day runs from
        // 08:00 to 11:59, and the last field cycles from 0 to 8.
        long next = 5000;
        for (int i = 0; i < lines; ++i) {
            next += i % 2 ? 5 : 2;
            // Minutes since midnight; the hour and minute are each printed as two zero-padded
            // digits.
            const int minute = 480 + i;
            log.write(QStringLiteral("%1:%2,%3,%4,%5,%6,%7\r\n")
                          .arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'))
                          .arg(1000 + i).arg(1000 + 2 * i).arg(next - 20).arg(next).arg(i % 9)
                          .toLatin1());
        }
        log.close();
    }

    // Looks up a child by object name at any depth. A missing child is reported as a failure that
    // names it, and comes back as null. T defaults to QAction because most lookups are for
    // actions.
    template <typename T = QAction>
    static T* Find(const TChartForm& form, const char* name) {
        T* found = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    static QString Text(const TChartForm& form, const char* label) { return Find<QLabel>(form, label)->text(); }
    static TRChart* Chart(const TChartForm& form) { return Find<TRChart>(form, "TRChart"); }
    static LogFileList* FileList(const TChartForm& form) { return Find<LogFileList>(form, "FileList"); }
    // The series list has one row per series in series-index order, so the series index doubles as
    // the row.
    static QListWidgetItem* SeriesItem(const TChartForm& form, std::size_t series) {
        return Find<QListWidget>(form, "clbTrans")->item(int(series));
    }
    static void Press(const TChartForm& form, const char* action) { Find(form, action)->trigger(); }
    static const ChartData& Data(const TChartForm& form) { return *form.State().Databases().at(0).data; }
    static std::size_t Points(const TChartForm& form) { return form.State().PointCount(); }

    // Reads the display text of each row from the list's model, in list order, which is exactly
    // what the user sees.
    static QStringList Names(const TChartForm& form) {
        QStringList names;
        for (int row = 0; row < ListView(form)->model()->rowCount(); ++row)
            names << ListView(form)->model()->index(row, 0).data().toString();
        return names;
    }

    static bool NothingSelected(const TChartForm& form) { return !ListView(form)->selectionModel()->hasSelection(); }

    // Removed together with the fixture, taking the ini, the logs and the redirected settings with
    // it.
    QTemporaryDir home_;
    QString dataDir_;
    // Filled by the window's callbacks and never cleared. Tests therefore compare sizes before and
    // after a step, or read last().
    QStringList errors_, messages_;
};

// Points of a drawn series inside the ranges the chart shows.
int PointsInView(TRChart* chart, std::size_t database, std::size_t series) {
    QCPGraph* graph = chart->Series(database, series);
    int n = 0;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        if (!std::isnan(it->value) && chart->xAxis->range().contains(it->key) &&
            graph->valueAxis()->range().contains(it->value))
            ++n;
    return graph->visible() ? n : 0;
}

TEST_F(ChartFormTest, StartUpState) {
    auto form = MakeForm();
    EXPECT_EQ(form->windowTitle(), "Transaction state viewer");
    EXPECT_EQ(form->DataDirectory(), dataDir_ + "/");
    EXPECT_EQ(Names(*form), QStringList({"srv_employee_20080619.tmd", "srv_employee_20080620.tmd",
                                         "srv_employee_20080621.tmd", "srv_employee_20080622.tmd"}));
    EXPECT_TRUE(NothingSelected(*form));
    EXPECT_TRUE(form->State().Empty());
    EXPECT_TRUE(Find(*form, "tbtnAutoMin")->isChecked());
    EXPECT_FALSE(Find(*form, "tbtnRelative")->isChecked() || Find(*form, "tbtnAbs")->isChecked());
    EXPECT_TRUE(Find(*form, "tbtnFull")->isChecked());
    EXPECT_FALSE(Find(*form, "tbtnDynamic")->isChecked());
    EXPECT_FALSE(Find(*form, "tbtnRAMin")->isChecked());
    // At start every series is ticked except Real active and Next dynamic, both in the view state
    // and in the check list.
    for (std::size_t s = 0; s < kSeriesCount; ++s) {
        SCOPED_TRACE(SeriesTitle(s));
        const bool activeAtStart = s != kRealActive && s != kNextDynamic;
        EXPECT_EQ(form->State().SeriesShown(s), activeAtStart);
        EXPECT_EQ(SeriesItem(*form, s)->checkState() == Qt::Checked, activeAtStart);
    }
    // Nothing loaded, nothing to read: no placeholders, no day 0 of the calendar.
    for (const char* label : {"lbNext", "lbTranLow", "lbTranHigh", "lbTranDiff", "lbStartTime", "lbEndTime",
                              "lbTranMarker", "lbTimeMarker"}) {
        EXPECT_EQ(Text(*form, label), "") << label;
        EXPECT_FALSE(Text(*form, (std::string(label) + "Caption").c_str()).isEmpty()) << label;
    }
    // The time axis hides its labels until there is data to label.
    EXPECT_FALSE(Chart(*form)->xAxis->tickLabels());
    EXPECT_EQ(Find<QComboBox>(*form, "cbZoomScroll")->currentText(), "Horizontal");
    EXPECT_FALSE(Find<QCheckBox>(*form, "cbCursor")->isChecked());
}

TEST_F(ChartFormTest, ToolButtonHints) {
    auto form = MakeForm();
    // Each hint is read from the tool button the toolbar made for the action, which is what the
    // user hovers, rather than from the action itself.
    const std::pair<QAction*, const char*> hints[] = {
        {Find(*form, "tbtnReload"), "Reload current log file"},
        {Find(*form, "tbtnChangeDir"), "Open directory with Mirkal log files"},
        {Find(*form, "tbtnRelative"), "Relative (oldest)"},
        {Find(*form, "tbtnAbs"), "Absolute"}, // icon-only: a hint of its own
        {Find(*form, "tbtnAutoMin"), "Automatic mimimum"},
        {Find(*form, "tbtnFull"), "Main transaction data"},
        {Find(*form, "tbtnDynamic"), "Next dynamic graph"},
        {Find(*form, "tbtnRAMin"), "Real Active absolute/relative view"},
        {Find(*form, "PrintButton"), "Print preview"},
        {Find(*form, "OptionsButton"), "Options"},
        {Find(*form, "RunDastrel"), "Run Dastrel"},
        {Find(*form, "HelpButton"), "Help"},
    };
    for (const auto& [action, hint] : hints) {
        SCOPED_TRACE(action->objectName().toStdString());
        EXPECT_EQ(Find<QToolBar>(*form, "ToolBar1")->widgetForAction(action)->toolTip().toStdString(), hint);
    }
}

TEST_F(ChartFormTest, EverydayUse) {
    auto form = MakeForm();
    // Keys for what is done all the time, each on one action only.
    const std::pair<const char*, QKeySequence> keys[] = {
        {"tbtnReload", QKeySequence::Refresh},   {"mChangeLogDir", QKeySequence::Open},
        {"PrintButton", QKeySequence::Print},    {"mExit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"tbtnZoomIn", QKeySequence::ZoomIn},    {"tbtnZoomOut", QKeySequence::ZoomOut},
        {"tbtnReset", QKeySequence(Qt::CTRL | Qt::Key_0)}, {"UsingMirkal1", QKeySequence::HelpContents},
    };
    // Counts every shortcut across all of the window's actions, so a key bound to two actions ends
    // up with a count of 2.
    QMap<QKeySequence, int> uses;
    for (QAction* action : form->findChildren<QAction*>())
        for (const QKeySequence& key : action->shortcuts()) ++uses[key];
    for (const auto& [name, key] : keys) {
        SCOPED_TRACE(name);
        QAction* action = form->findChild<QAction*>(name);
        ASSERT_TRUE(action);
        // The table's standard keys were turned into this platform's sequences when the table was
        // built. A standard key with several bindings keeps only the first of them.
        EXPECT_TRUE(action->shortcuts().contains(QKeySequence(key)));
        EXPECT_EQ(uses.value(QKeySequence(key)), 1);
    }
    // Every tool button has an icon and a hint.
    for (QAction* action : Find<QToolBar>(*form, "ToolBar1")->actions())
        if (!action->isSeparator()) {
            EXPECT_FALSE(action->icon().isNull()) << action->objectName().toStdString();
            EXPECT_FALSE(action->toolTip().isEmpty()) << action->objectName().toStdString();
        }

    // Whole names: as tooltips, elided in the middle, and a typical one fits.
    EXPECT_EQ(ListView(*form)->model()->index(0, 0).data(Qt::ToolTipRole).toString(), "srv_employee_20080619.tmd");
    EXPECT_EQ(ListView(*form)->textElideMode(), Qt::ElideMiddle);
    // The viewport must be at least as wide as a typical name in the list's font, so names fit
    // whole at the default window size.
    EXPECT_GE(ListView(*form)->viewport()->width(),
              ListView(*form)->fontMetrics().horizontalAdvance("srv_employee_20080619.tmd"));
    EXPECT_EQ(form->findChild<QLabel*>("DataDirectoryLabel")->text(), QDir::toNativeSeparators(dataDir_ + "/"));

    // Size and splitter come back at the next start.
    auto* splitter = form->findChild<QSplitter*>("Splitter1");
    // The sizes are read back after setSizes because the splitter may adjust what it was asked
    // for. Only the first pane's width is compared later.
    form->resize(777, 555);
    splitter->setSizes({300, 477});
    const QList<int> sizes = splitter->sizes();
    form->close();
    // A second window on the same home, built after the first is closed, must come back at 777x555
    // with the same first pane.
    auto restored = std::make_unique<TChartForm>(home_.path() + "/");
    restored->show();
    EXPECT_EQ(restored->size(), QSize(777, 555));
    EXPECT_EQ(restored->findChild<QSplitter*>("Splitter1")->sizes().value(0), sizes.value(0));
}

TEST_F(ChartFormTest, DataDirectoryFromTheSettings) {
    struct Case {
        const char* name;
        QString commonKeys, directory;
    };
    // Each case rewrites the ini. With no DataPath key the home directory is used, an empty value
    // gives the root, and a relative value stays relative with one separator appended.
    const Case cases[] = {
        {"no key: the home directory", "LogExtention=log\r\n", home_.path() + "/"},
        {"empty: the root", "DataPath=\r\n", "/"},
        {"relative, separator added", "DataPath=logs\r\n", "logs/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(c.commonKeys);
        EXPECT_EQ(MakeForm()->DataDirectory(), c.directory);
    }
    // Without any ini at all, the home directory is used and the log extension defaults to tmd.
    QFile::remove(home_.path() + "/mirkal.ini");
    auto form = MakeForm();
    EXPECT_EQ(form->DataDirectory(), home_.path() + "/");
    EXPECT_EQ(form->LogExtension(), "tmd");
}

// mirkal.ini is 8-bit text: a data path that is not UTF-8 names its
// directory byte for byte, which lists and opens its logs.
TEST_F(ChartFormTest, ADataPathThatIsNotUtf8ListsAndOpensItsLogs) {
    // encodeName gives the home as local 8-bit bytes. The new directory's last component adds a
    // byte that is not valid UTF-8 on its own.
    const std::string directory = QFile::encodeName(home_.path()).toStdString() + "/d\xE9p";
    std::filesystem::create_directory(directory);
    std::filesystem::copy_file((kData + "/srv_employee_20080619.tmd").toStdString(),
                               directory + "/srv_employee_20080619.tmd");
    // The ini is written through a binary std::ofstream, so the path's bytes reach the file
    // unchanged, with no text codec in between.
    std::ofstream(QFile::encodeName(home_.path()).toStdString() + "/mirkal.ini", std::ios::binary)
        << "[Common]\r\nDataPath=" << directory << "\r\n";
    auto form = MakeForm();
    // The form reads those bytes as Latin-1, one character per byte, and appends a separator.
    EXPECT_EQ(form->DataDirectory(), home_.path() + QString::fromLatin1("/d\xE9p/"));
    ASSERT_EQ(Names(*form), QStringList({"srv_employee_20080619.tmd"}));
    // Selecting through the selection model, as a click would, loads the copied sample, which
    // holds 3 samples.
    ListView(*form)->selectionModel()->select(ListView(*form)->model()->index(0, 0), QItemSelectionModel::Select);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(' ').toStdString();
    EXPECT_EQ(Points(*form), 3u);
}

TEST_F(ChartFormTest, ListsEntriesOfTheConfiguredExtensionDirectoriesToo) {
    // A directory whose name ends in the configured extension is listed next to the log file. The
    // four tmd samples are not listed, because the extension setting is now log.
    QDir(dataDir_).mkdir("old.log");
    QFile(dataDir_ + "/a_b_20080101.log").open(QIODevice::WriteOnly);
    WriteSettings("DataPath=" + dataDir_ + "/\r\nLogExtention=log\r\n");
    auto form = MakeForm();
    EXPECT_EQ(form->DataDirectory(), dataDir_ + "/"); // no second separator
    // Both the empty .log file and the directory appear, in this order.
    EXPECT_EQ(Names(*form), QStringList({"a_b_20080101.log", "old.log"}));
}

TEST_F(ChartFormTest, TheFileListIsAModelThatFollowsEveryRefill) {
    auto form = MakeForm();
    // From here on, the tester checks the model's signals and structure after every change. Fatal
    // mode aborts the test on the first breach, including during FillFileList's refills.
    QAbstractItemModelTester tester(ListView(*form)->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(ListView(*form)->accessibleName(), "Log files");
    // A name that is not UTF-8 is listed and opens its file.
    const std::string latin1 = QFile::encodeName(dataDir_).toStdString() + "/\xE9t\xE9_db_20080623.tmd";
    std::filesystem::copy_file((kData + "/srv_employee_20080619.tmd").toStdString(), latin1);
    // Refills after the copy, so the new file appears as the fifth row.
    form->FillFileList();
    ASSERT_EQ(Names(*form).size(), 5);
    EXPECT_EQ(Names(*form).value(4), QString::fromLatin1("\xE9t\xE9_db_20080623.tmd"));
    ListView(*form)->selectionModel()->select(ListView(*form)->model()->index(4, 0), QItemSelectionModel::Select);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(' ').toStdString();
    EXPECT_EQ(Points(*form), 3u);
    // Click, then Shift+click: both days and only they.
    const auto click = [&form](int row, Qt::KeyboardModifiers keys) {
        QTest::mouseClick(ListView(*form)->viewport(), Qt::LeftButton, keys,
                          ListView(*form)->visualRect(ListView(*form)->model()->index(row, 0)).center());
    };
    // A plain click replaces the earlier selection of row 4, and Shift+click extends it from row 0
    // to row 1. That leaves the first two sample days, with 3 plus 2 samples.
    click(0, Qt::NoModifier);
    click(1, Qt::ShiftModifier);
    EXPECT_EQ(ListView(*form)->selectionModel()->selectedRows().size(), 2);
    EXPECT_EQ(Points(*form), 3u + 2u);

    // The selected file and another one are removed, then the list is refilled. Three names remain
    // and nothing is selected.
    std::filesystem::remove(latin1);
    QFile::remove(dataDir_ + "/srv_employee_20080622.tmd");
    form->FillFileList();
    EXPECT_EQ(Names(*form), QStringList({"srv_employee_20080619.tmd", "srv_employee_20080620.tmd",
                                         "srv_employee_20080621.tmd"}));
    EXPECT_TRUE(NothingSelected(*form));
    // A directory that does not exist gives an empty list, with no error expected.
    form->SetDataDirectory(home_.path() + "/absent");
    form->FillFileList();
    EXPECT_TRUE(Names(*form).isEmpty());
}

TEST_F(ChartFormTest, SelectingLoadsAndModeButtonsReload) {
    auto form = MakeForm();
    // The first sample log holds three samples; its read-outs are checked below.
    Select(*form, {"srv_employee_20080619.tmd"});
    const ChartData* data = &Data(*form);
    ASSERT_EQ(data->size(), 3u);
    EXPECT_EQ(data->y[kOldest][0], 100);
    EXPECT_EQ(Text(*form, "lbNext"), "60");
    EXPECT_EQ(Text(*form, "lbTranLow"), "100");
    EXPECT_EQ(Text(*form, "lbTranHigh"), "360");
    EXPECT_EQ(Text(*form, "lbTranDiff"), "260");
    EXPECT_EQ(Text(*form, "lbStartTime"), "2008-06-19 09:05:00");
    EXPECT_EQ(Text(*form, "lbEndTime"), "2008-06-19 09:07:00");

    struct Case {
        const char* name;
        QAction* button;
        double oldest, next;
    };
    // For each mode button, the first Oldest and Next values expected after the reload its press
    // causes. In every mode, the low read-out must equal the left axis's visible lower bound.
    const Case cases[] = {
        {"relative", Find(*form, "tbtnRelative"), 0, 200},
        {"absolute", Find(*form, "tbtnAbs"), 0, 200},
        {"automatic minimum", Find(*form, "tbtnAutoMin"), 100, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.button->trigger();
        EXPECT_TRUE(c.button->isChecked());
        data = &Data(*form);
        ASSERT_EQ(data->size(), 3u);
        EXPECT_EQ(data->y[kOldest][0], c.oldest);
        EXPECT_EQ(data->y[kNext][0], c.next);
        EXPECT_EQ(Text(*form, "lbTranLow").toDouble(), form->State().VisibleRange(Axis::Left).lower);
    }
    // Pressing the button that is down keeps it down.
    Press(*form, "tbtnAutoMin");
    EXPECT_TRUE(Find(*form, "tbtnAutoMin")->isChecked());
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();

    // A mode switch works on the counters already read: the file may be gone.
    ASSERT_TRUE(QFile::remove(dataDir_ + "/srv_employee_20080619.tmd"));
    // Relative mode is applied to the samples already in memory; no file is read.
    Press(*form, "tbtnRelative");
    EXPECT_EQ(Points(*form), 3u);
    EXPECT_EQ(Data(*form).y[kNext][0], 200);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// Drags a zoom rectangle over the chart between two pixels.
void DragZoom(TRChart* chart, QPoint from, QPoint to) {
    QTest::mousePress(chart, Qt::LeftButton, {}, from);
    // QTest's own mouse move carries no pressed buttons, so a move with the left button held is
    // built by hand, with the global position the event requires.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), chart->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(chart, &move);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
}

// The sequences that left an empty chart or a range that reset did not
// restore, pressed as a user does.
TEST_F(ChartFormTest, ZoomAndModeSequencesNeverLeaveAnEmptyChart) {
    auto form = MakeForm();
    TRChart* chart = Chart(*form);
    WriteDay("srv_day_20080701.tmd");
    form->FillFileList();
    Select(*form, {"srv_day_20080701.tmd"});
    // The whole time range after the first load, which reset must bring back.
    const AxisRange fullTime = form->State().VisibleRange(Axis::Time);

    Find<QComboBox>(*form, "cbZoomScroll")->setCurrentIndex(1); // Both
    // Two zoom-ins on both axes followed by relative mode. Each of the four counter series must
    // still have points inside the narrowed view.
    Press(*form, "tbtnZoomIn");
    Press(*form, "tbtnZoomIn");
    Press(*form, "tbtnRelative");
    for (std::size_t s : {kOldest, kOldestSnapshot, kOldestActive, kNext}) EXPECT_GT(PointsInView(chart, 0, s), 0) << s;
    // The read-outs are of the numbers shown: relative ones.
    EXPECT_EQ(Text(*form, "lbTranLow").toStdString(), FloorText(form->State().VisibleRange(Axis::Left).lower));
    // After reset, the low and high read-outs differ again and the time axis shows the whole
    // range.
    Press(*form, "tbtnReset");
    EXPECT_NE(Text(*form, "lbTranLow"), Text(*form, "lbTranHigh"));
    EXPECT_EQ(form->State().VisibleRange(Axis::Time), fullTime);

    // "Next dynamic": a rectangle over both axes, then reset: the right axis too is back.
    Press(*form, "tbtnDynamic");
    const AxisRange right = form->State().VisibleRange(Axis::Right);
    // Pixel rectangle of the plot area. The drag runs from 40 px in at half height to 40 px in
    // from the right, 10 px above the bottom, so it narrows both value axes.
    const QRect plot = chart->axisRect()->rect();
    DragZoom(chart, plot.topLeft() + QPoint(40, plot.height() / 2), plot.bottomRight() - QPoint(40, 10));
    EXPECT_NE(form->State().VisibleRange(Axis::Right), right);
    EXPECT_GT(PointsInView(chart, 0, kNextDynamic), 0);
    Press(*form, "tbtnReset");
    // Reset also restores the right axis's range and its labels.
    EXPECT_EQ(form->State().VisibleRange(Axis::Right), right);
    EXPECT_TRUE(chart->yAxis2->tickLabels());
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// A landscape A4 page as a printer of `dotsPerInch` gets it.
QImage PrintedPage(TRChart* chart, double dotsPerInch) {
    // 11.69 by 8.27 inches is a landscape A4 sheet: 1122x793 pixels at 96 dpi and 3507x2481 at 300
    // dpi. Dots per metre are set to dpi / 0.0254 (3779 at 96), so the page reports its resolution
    // to whatever draws on it.
    QImage page(int(11.69 * dotsPerInch), int(8.27 * dotsPerInch), QImage::Format_RGB32);
    page.setDotsPerMeterX(int(dotsPerInch / 0.0254));
    page.setDotsPerMeterY(int(dotsPerInch / 0.0254));
    page.fill(Qt::white);
    QPainter painter(&page);
    chart->RenderPage(&painter, QRectF(page.rect()), dotsPerInch);
    painter.end();
    // The page is saved only when the variable names a directory.
    if (const QString dir = qEnvironmentVariable("MIRKAL_PRINT_PAGES_DIR"); !dir.isEmpty())
        page.save(dir + QStringLiteral("/page-%1dpi.png").arg(int(dotsPerInch))); // to look at by hand
    return page;
}

TEST_F(ChartFormTest, APrintedPageLooksTheSameAtEveryPrinterResolution) {
    auto form = MakeForm();
    Select(*form, {"srv_employee_20080619.tmd", "srv_employee_20080620.tmd"});
    // The 300 dpi page is scaled down, smoothly, to the 96 dpi page's size so the two can be
    // compared pixel by pixel.
    const QImage screen = PrintedPage(Chart(*form), 96);
    const QImage printer = PrintedPage(Chart(*form), 300).scaled(screen.size(), Qt::IgnoreAspectRatio,
                                                                 Qt::SmoothTransformation);
    // Text drawn at the printer's resolution and scaled again would cover
    // the page; here the two pages differ only by their sharpness.
    double difference = 0;
    QRect inked;
    // Adds up the gray difference of every pixel pair. It also grows a bounding rectangle around
    // every pixel of the printer page darker than 200.
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            difference += std::abs(qGray(screen.pixel(x, y)) - qGray(printer.pixel(x, y)));
            if (qGray(printer.pixel(x, y)) < 200) inked |= QRect(x, y, 1, 1);
        }
    // The mean gray difference must stay below 8 of 255 levels.
    EXPECT_LT(difference / (screen.width() * screen.height()), 8.0);
    // Everything within the print margins: 15 % left and right, 14 % top and bottom.
    const QRect margins(int(screen.width() * 0.15) - 1, int(screen.height() * 0.14) - 1, int(screen.width() * 0.70) + 2,
                        int(screen.height() * 0.72) + 2);
    EXPECT_TRUE(margins.contains(inked)) << inked.x() << "," << inked.y() << " " << inked.width() << "x" << inked.height();
    // The ink must also span more than nine tenths of that width (708 of 787 px), so an empty or
    // shrunken page fails.
    EXPECT_GT(inked.width(), margins.width() * 9 / 10);
}

// The range lines are times and values of the view: a switch of curves or
// series, a zoom and a reset leave them and their read-outs where they were.
TEST_F(ChartFormTest, RangeLinesAndTheirReadOutsSurviveCurveSeriesAndZoomChanges) {
    auto form = MakeForm();
    TRChart* chart = Chart(*form);
    WriteDay("srv_day_20080701.tmd");
    form->FillFileList();
    Select(*form, {"srv_day_20080701.tmd"});
    const QStringList labels = {"lbStartTime", "lbEndTime", "lbTranLow", "lbTranHigh", "lbTranDiff"};
    const auto readOuts = [&] {
        QStringList texts;
        for (const QString& label : labels) texts << Text(*form, label.toLatin1().constData());
        return texts;
    };
    const QStringList before = readOuts();
    // Position of the start-time line as drawn, compared again once all steps are done.
    const std::optional<double> start = chart->DrawnRangeLine(kStartTime);
    ASSERT_TRUE(start);
    // Unticks or ticks the four counter series at once through their check boxes.
    const auto tick = [&](bool on) {
        for (std::size_t s : {kOldest, kOldestSnapshot, kOldestActive, kNext})
            SeriesItem(*form, s)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    };
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"next dynamic", [&] { Press(*form, "tbtnDynamic"); }},
        {"main", [&] { Press(*form, "tbtnFull"); }},
        {"counters unticked", [&] { tick(false); }},
        {"counters ticked", [&] { tick(true); }},
        {"zoom in", [&] { Press(*form, "tbtnZoomIn"); }},
        {"reset", [&] { Press(*form, "tbtnReset"); }},
    };
    // The read-outs must be unchanged after every step in turn, not only at the end.
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        EXPECT_EQ(readOuts(), before);
    }
    EXPECT_EQ(chart->DrawnRangeLine(kStartTime), start);
    // While zoomed, a line beyond the view keeps its value and is drawn at the edge.
    Press(*form, "tbtnZoomIn");
    EXPECT_TRUE(chart->RangeLineBeyondView(kStartTime));
    EXPECT_EQ(Text(*form, "lbStartTime"), before[0]);
}

TEST_F(ChartFormTest, RefreshingTheListKeepsTheCurvesUntilTheNextReload) {
    auto form = MakeForm();
    // Three menu actions that refresh the list, each tried after selecting the first day again.
    // The new file must appear once, the selection is cleared, and the curves keep their 3
    // samples.
    for (const char* item : {"Refreshfilelist1", "Reloadfilelist1", "Refreshlogfilelist1"}) {
        SCOPED_TRACE(item);
        Select(*form, {"srv_employee_20080619.tmd"});
        // A name unique to each action, so the filter finds exactly the file added in this round.
        QFile::copy(kData + "/srv_employee_20080619.tmd", dataDir_ + "/srv_new_" + item + "_20080701.tmd");
        QAction* refresh = form->findChild<QAction*>(item);
        ASSERT_TRUE(refresh);
        refresh->trigger();
        EXPECT_EQ(Names(*form).filter(QString("srv_new_") + item).size(), 1);
        EXPECT_TRUE(NothingSelected(*form));
        EXPECT_EQ(Points(*form), 3u);
    }
    Press(*form, "tbtnReload"); // nothing selected now
    EXPECT_TRUE(form->State().Empty());
}

TEST_F(ChartFormTest, BadLineInTheSecondOfThreeFilesShowsAnErrorAndKeepsTheEarlierPoints) {
    auto form = MakeForm();
    Select(*form, {"srv_employee_20080619.tmd"});
    const QString lowBefore = Text(*form, "lbTranLow");
    Select(*form, {"srv_employee_20080621.tmd", "srv_employee_20080622.tmd"});
    ASSERT_FALSE(errors_.isEmpty());
    EXPECT_TRUE(errors_.last().startsWith("'5x0' is not a valid integer value")) << errors_.last().toStdString();
    EXPECT_TRUE(errors_.last().endsWith('.'));
    EXPECT_EQ(Points(*form), 4u);
    EXPECT_EQ(PointsInView(Chart(*form), 0, kNext), 4);
    // The read-outs stay as the first load left them.
    EXPECT_EQ(Text(*form, "lbNext"), "60");
    EXPECT_EQ(Text(*form, "lbTranLow"), lowBefore);
}

TEST_F(ChartFormTest, SkipBadLinesShowsTheRestAndListsWhatWasPassedOver) {
    auto form = MakeForm();
    QAction* skip = form->findChild<QAction*>("mSkipBadLines");
    ASSERT_TRUE(skip);
    EXPECT_TRUE(skip->isCheckable());
    EXPECT_FALSE(skip->isChecked()); // a bad line stops the load unless asked
    // The option sits in the first menu of the menu bar.
    EXPECT_TRUE(form->menuBar()->actions().first()->menu()->actions().contains(skip));
    Select(*form, {"srv_employee_20080619.tmd", "srv_employee_20080621.tmd", "srv_employee_20080622.tmd"});
    ASSERT_FALSE(errors_.isEmpty());
    const auto errorsBefore = errors_.size();
    EXPECT_EQ(Points(*form), 4u);

    skip->trigger(); // checks it and loads again
    EXPECT_EQ(errors_.size(), errorsBefore);
    // Six samples: all three files without the one bad line. The skip is reported once, as a
    // message naming the file and line, and not as an error.
    EXPECT_EQ(Points(*form), 6u); // all but the bad line
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_.last().contains("Skipped 1 bad line or file"));
    EXPECT_TRUE(messages_.last().contains("line 2 of \"" + dataDir_ + "/srv_employee_20080621.tmd\": '5x0' is not a valid integer value"))
        << messages_.last().toStdString();
}

TEST_F(ChartFormTest, PrintingToAFileIsAnExportThatNeverReplacesALog) {
    auto form = MakeForm();
    Select(*form, {"srv_employee_20080619.tmd"});
    const QString log = dataDir_ + "/srv_employee_20080619.tmd";
    // A symbolic link with a PDF name that points at the log, so the refusal must hold through the
    // link as well.
    QFile::link(log, home_.path() + "/link.pdf");
    // The log's bytes before any printing, compared after each attempt.
    const QByteArray before = [&] { QFile f(log); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // Printing straight onto the log and onto the link must both be refused with an error, leaving
    // the log byte for byte as it was.
    for (const QString& target : {log, home_.path() + "/link.pdf"}) {
        SCOPED_TRACE(target.toStdString());
        printer.setOutputFileName(target);
        form->PrintPage(&printer);
        ASSERT_FALSE(errors_.isEmpty());
        EXPECT_TRUE(errors_.last().startsWith("Refusing to write the printed page to")) << errors_.last().toStdString();
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }
    const auto errorsBefore = errors_.size();
    // A fresh file name outside the logs prints without a new error, and the file starts with the
    // PDF signature.
    printer.setOutputFileName(home_.path() + "/page.pdf");
    form->PrintPage(&printer);
    EXPECT_EQ(errors_.size(), errorsBefore);
    QFile page(home_.path() + "/page.pdf");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.read(5) == "%PDF-");
}

TEST_F(ChartFormTest, HelpWithoutABrowserSaysSo) {
    auto form = MakeForm();
    // The test machine has no browser, nor a program that would start one.
    const QByteArray path = qgetenv("PATH");
    // PATH is restored right after the trigger, before any expectation, so later tests always get
    // the real value back.
    qputenv("PATH", "/nonexistent");
    form->findChild<QAction*>("UsingMirkal1")->trigger();
    qputenv("PATH", path);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_.last().startsWith("No web browser could be started")) << messages_.last().toStdString();
    EXPECT_TRUE(messages_.last().contains("Using Mirkal.html"));
}

TEST_F(ChartFormTest, CurveSetButtonsSwitchSeries) {
    auto form = MakeForm();
    Select(*form, {"srv_employee_20080619.tmd"});
    Press(*form, "tbtnDynamic");
    // Next dynamic shows only its own series and ticks it in the list.
    for (std::size_t s = 0; s < kSeriesCount; ++s)
        EXPECT_EQ(Chart(*form)->Series(0, s)->visible(), s == kNextDynamic) << SeriesTitle(s);
    EXPECT_EQ(SeriesItem(*form, kNextDynamic)->checkState(), Qt::Checked);

    // "Real active" is only switched by its check box, and stays through the curve sets.
    SeriesItem(*form, kRealActive)->setCheckState(Qt::Checked);
    // Back to the main set: every series except Next dynamic, and Real active too, since it was
    // ticked by hand.
    Press(*form, "tbtnFull");
    for (std::size_t s = 0; s < kSeriesCount; ++s)
        EXPECT_EQ(Chart(*form)->Series(0, s)->visible(), s != kNextDynamic) << SeriesTitle(s);
}

TEST_F(ChartFormTest, ValueAxesShowEachWholeNumberOnce) {
    auto form = MakeForm();
    TRChart* chart = Chart(*form);
    // Replots first so the axis computes its tick labels, then requires every label text to be
    // unique. On a small range such as counts 0 to 5, no number may appear twice.
    const auto expectDistinct = [chart](QCPAxis* axis, const char* what) {
        SCOPED_TRACE(what);
        chart->replot();
        const QVector<QString> labels = axis->tickVectorLabels();
        EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size())
            << QStringList(labels.begin(), labels.end()).join(' ').toStdString();
    };
    // The right axis has no numbers while its series are off.
    EXPECT_FALSE(chart->yAxis2->tickLabels());

    Select(*form, {"srv_employee_20080619.tmd"});
    SeriesItem(*form, kRealActive)->setCheckState(Qt::Checked); // counts 0 to 5
    EXPECT_TRUE(chart->yAxis2->tickLabels());
    expectDistinct(chart->yAxis2, "active counts");
    Press(*form, "tbtnDynamic"); // no left series left
    expectDistinct(chart->yAxis, "left axis without series");
}

TEST_F(ChartFormTest, RightAxisMinimumButton) {
    auto form = MakeForm();
    Select(*form, {"srv_employee_20080620.tmd"}); // active counts 1 and 2
    SeriesItem(*form, kRealActive)->setCheckState(Qt::Checked);
    // Without the button, the right axis spans the smallest to the largest count, 1 to 2.
    EXPECT_EQ(form->State().VisibleRange(Axis::Right), (AxisRange{1, 2}));
    Press(*form, "tbtnRAMin"); // down: from 0
    EXPECT_EQ(form->State().VisibleRange(Axis::Right), (AxisRange{0, 2}));
    EXPECT_EQ(Chart(*form)->yAxis2->range().lower, 0); // a fixed minimum gets no room below
    Press(*form, "tbtnRAMin"); // up: from the smallest value again
    EXPECT_EQ(form->State().VisibleRange(Axis::Right), (AxisRange{1, 2}));
    EXPECT_TRUE(errors_.isEmpty());

    // Counts below 0 only: a minimum of 0 is above the maximum.
    QFile bad(dataDir_ + "/srv_neg_20080701.tmd");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("09:05,100,105,120,300,-3\r\n09:06,100,105,120,300,-2\r\n");
    bad.close();
    form->FillFileList();
    Select(*form, {"srv_neg_20080701.tmd"});
    // The press still sets the flag, reports exactly one error, and leaves the range at the data's
    // -3 to -2.
    Press(*form, "tbtnRAMin");
    EXPECT_EQ(errors_, QStringList{"Axis Minimum Value must be <= Maximum."});
    EXPECT_TRUE(form->State().RightAxisFromZero());
    EXPECT_EQ(form->State().VisibleRange(Axis::Right), (AxisRange{-3, -2}));
}

TEST_F(ChartFormTest, ZoomByPercentageWithinTheData) {
    auto form = MakeForm();
    WriteDay("srv_day_20080701.tmd");
    form->FillFileList();
    Select(*form, {"srv_day_20080701.tmd"});
    SeriesItem(*form, kRealActive)->setCheckState(Qt::Checked); // the right axis zooms only when in use
    const ViewState& state = form->State();
    // The full time, left and right ranges after the load, compared again after the zooms and the
    // reset.
    const AxisRange all = state.VisibleRange(Axis::Time);
    const AxisRange left = state.VisibleRange(Axis::Left);

    // Each press zooms by 110. ZoomedRange gives the expected range and is applied once per press.
    Press(*form, "tbtnZoomIn");
    EXPECT_EQ(state.VisibleRange(Axis::Time), ZoomedRange(all, 110));
    Press(*form, "tbtnZoomIn");
    EXPECT_EQ(state.VisibleRange(Axis::Time), ZoomedRange(ZoomedRange(all, 110), 110));
    // Three zoom-outs after two zoom-ins stop at the whole range instead of going past it.
    Press(*form, "tbtnZoomOut");
    Press(*form, "tbtnZoomOut");
    Press(*form, "tbtnZoomOut");
    EXPECT_EQ(state.VisibleRange(Axis::Time), all); // never past the data

    Find<QComboBox>(*form, "cbZoomScroll")->setCurrentIndex(1); // Both
    const AxisRange right = state.VisibleRange(Axis::Right);
    Press(*form, "tbtnZoomIn");
    EXPECT_EQ(state.VisibleRange(Axis::Left), ZoomedRange(left, 110));
    EXPECT_EQ(state.VisibleRange(Axis::Right), ZoomedRange(right, 110));
    // Zooming both axes marks the time axis as fixed in the view state.
    EXPECT_TRUE(state.Fixed(Axis::Time));

    Find<QComboBox>(*form, "cbZoomScroll")->setCurrentIndex(2); // Vertical
    // In Vertical mode the time range is left untouched by a zoom-in.
    const AxisRange time = state.VisibleRange(Axis::Time);
    Press(*form, "tbtnZoomIn");
    EXPECT_EQ(state.VisibleRange(Axis::Time), time);

    // Reset gives every axis, the right one too, its automatic bounds back.
    Press(*form, "tbtnReset");
    EXPECT_EQ(state.VisibleRange(Axis::Time), all);
    EXPECT_EQ(state.VisibleRange(Axis::Left), left);
    EXPECT_EQ(state.VisibleRange(Axis::Right), right);
}

TEST_F(ChartFormTest, RangeLineReadOuts) {
    // Next values of 1000 and 1300, so lines placed between 1000 and 1200 fall inside the data.
    QFile log(dataDir_ + "/srv_big_20080701.tmd");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("09:05,900,900,950,1000,1\r\n09:06,900,900,950,1300,1\r\n");
    log.close();
    auto form = MakeForm();
    Select(*form, {"srv_big_20080701.tmd"});
    struct Case {
        double low, high;
        const char *lowText, *highText, *difference;
    };
    // First case: low 1200.7 and high 1000.2 read as 1200 and 1000, each cut to its whole part,
    // and the difference is 200 even though low is above high. The second case swaps them and
    // gives the same 200.
    for (const Case& c : {Case{1200.7, 1000.2, "1200", "1000", "200"}, Case{1000.5, 1200.2, "1000", "1200", "200"}}) {
        SCOPED_TRACE(c.lowText);
        // Emitting the drag signal directly skips the mouse, so only the form's handling of the
        // signal sets the lines and read-outs.
        emit Chart(*form)->rangeLineDragged(kTranLow, c.low);
        emit Chart(*form)->rangeLineDragged(kTranHigh, c.high);
        EXPECT_EQ(Text(*form, "lbTranLow"), c.lowText);
        EXPECT_EQ(Text(*form, "lbTranHigh"), c.highText);
        EXPECT_EQ(Text(*form, "lbTranDiff"), c.difference);
    }
}

TEST_F(ChartFormTest, DraggingWithTheMouseStaysInsideTheVisibleRange) {
    auto form = MakeForm();
    Select(*form, {"srv_employee_20080619.tmd"});
    TRChart* chart = Chart(*form);
    const double end = form->State().VisibleRange(Axis::Time).upper;
    // Pixel row of the value 200 on the left axis, used for every mouse event below.
    const int y = int(chart->yAxis->coordToPixel(200));
    // Grab the end-time line a pixel away and pull it in, then past the end.
    const QPoint grab(int(chart->xAxis->coordToPixel(end)) - 1, y);
    QTest::mousePress(chart, Qt::LeftButton, {}, grab);
    QMouseEvent move(QEvent::MouseMove, QPointF(grab.x() - 40, y), chart->mapToGlobal(QPointF(grab.x() - 40, y)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(chart, &move);
    // After a 40 px pull, the end line lies before the data's end and its read-out is that line's
    // time label.
    const double dragged = *form->State().RangeLine(kEndTime);
    EXPECT_LT(dragged, end);
    EXPECT_EQ(Text(*form, "lbEndTime"), DateTimeLabel(dragged));
    // Then the mouse moves 50 px past the chart's right edge. After release, the line must rest
    // exactly at the visible end, not beyond it.
    QMouseEvent past(QEvent::MouseMove, QPointF(chart->width() + 50, y), chart->mapToGlobal(QPointF(chart->width() + 50, y)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(chart, &past);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, QPoint(chart->width() - 1, y));
    EXPECT_DOUBLE_EQ(*form->State().RangeLine(kEndTime), end);
}

// Moves the mouse over the chart to a time.
void HoverAt(TRChart* chart, double time) {
    // The event carries no buttons, so it is a hover rather than a drag, placed at the plot's
    // vertical middle.
    const QPointF at(chart->xAxis->coordToPixel(time), chart->axisRect()->center().y());
    QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(chart, &move);
}

TEST_F(ChartFormTest, TheCursorReadsWhatIsDrawnAndIsReadAgainAfterAModeSwitch) {
    auto form = MakeForm();
    Select(*form, {"srv_employee_20080619.tmd"});
    // Time of the second sample, where every hover below is placed.
    const double second = Data(*form).x[1];
    QCheckBox* cursor = Find<QCheckBox>(*form, "cbCursor");
    HoverAt(Chart(*form), second); // ignored while off
    EXPECT_EQ(Text(*form, "lbTranMarker"), "");

    // A click toggles the box and emits its signals, just as a user's click would.
    cursor->click();
    HoverAt(Chart(*form), second);
    EXPECT_EQ(Text(*form, "lbTranMarkerCaption"), "Next:");
    // At the second sample Next reads 350. It reads 250 in relative mode and 50 on the dynamic
    // curve, each without a new mouse move.
    EXPECT_EQ(Text(*form, "lbTranMarker"), "350");
    EXPECT_EQ(Text(*form, "lbTimeMarker"), "2008-06-19 09:06:00");
    // Without another move of the mouse: the numbers of the new mode, the curve now drawn.
    Press(*form, "tbtnRelative");
    EXPECT_EQ(Text(*form, "lbTranMarker"), "250");
    Press(*form, "tbtnDynamic");
    EXPECT_EQ(Text(*form, "lbTranMarkerCaption"), "Next dynamic:");
    EXPECT_EQ(Text(*form, "lbTranMarker"), "50");

    // Unticking clears both read-outs. Ticking again leaves them empty until the next hover.
    cursor->click();
    EXPECT_EQ(Text(*form, "lbTranMarker"), "");
    EXPECT_EQ(Text(*form, "lbTimeMarker"), "");
    cursor->click();
    EXPECT_EQ(Text(*form, "lbTranMarker"), ""); // until the mouse moves
}

TEST_F(ChartFormTest, ALogOfOneLineIsDrawnAsAPointInsideThePlot) {
    QFile log(dataDir_ + "/srv_one_20080701.tmd");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    // A log of a single sample.
    log.write("09:05,100,105,120,300,4\r\n");
    log.close();
    auto form = MakeForm();
    Select(*form, {"srv_one_20080701.tmd"});
    TRChart* chart = Chart(*form);
    // Pending events first, then a replot, so the axis rectangle and ranges are final before
    // pixels are measured.
    QApplication::processEvents();
    chart->replot();
    for (std::size_t s : {kOldest, kNext}) {
        SCOPED_TRACE(SeriesTitle(s));
        QCPGraph* graph = chart->Series(0, s);
        ASSERT_EQ(graph->dataCount(), 1);
        // A lone point gets a scatter marker, because a line through one point draws nothing.
        EXPECT_NE(graph->scatterStyle().shape(), QCPScatterStyle::ssNone);
        // Inside the plot with room for the widest pen.
        const QRect plot = chart->axisRect()->rect();
        const QPointF at(chart->xAxis->coordToPixel(graph->data()->begin()->key),
                         chart->yAxis->coordToPixel(graph->data()->begin()->value));
        // The 6 px inset on every side leaves room for the widest pen.
        EXPECT_TRUE(plot.adjusted(6, 6, -6, -6).contains(at.toPoint())) << at.x() << "," << at.y();
    }
    // Many points: lines only, the lowest and highest still clear of the edges.
    Select(*form, {"srv_employee_20080619.tmd", "srv_employee_20080620.tmd"});
    chart->replot();
    const QRect plot = chart->axisRect()->rect();
    // The left axis's visible bounds must sit at least 6 px inside the plot's bottom and top.
    EXPECT_GE(plot.bottom() - chart->yAxis->coordToPixel(form->State().VisibleRange(Axis::Left).lower), 6);
    EXPECT_GE(chart->yAxis->coordToPixel(form->State().VisibleRange(Axis::Left).upper) - plot.top(), 6);
}

TEST_F(ChartFormTest, OpeningAnotherDirectoryLeavesAnEmptyChartAndNothingStale) {
    auto form = MakeForm();
    Select(*form, {"srv_employee_20080619.tmd"});
    Find<QCheckBox>(*form, "cbCursor")->click();
    HoverAt(Chart(*form), Data(*form).x[1]);
    EXPECT_FALSE(Text(*form, "lbTranMarker").isEmpty());
    QDir().mkpath(home_.path() + "/other");
    // What a directory chosen in the open dialog does.
    form->SetDataDirectory(home_.path() + "/other");
    form->FillFileList();
    // Reload with an empty directory and nothing selected clears the state, the chart's databases
    // and every read-out, the cursor's included.
    Press(*form, "tbtnReload");
    EXPECT_TRUE(form->State().Empty());
    EXPECT_EQ(Chart(*form)->DatabaseCount(), 0u);
    EXPECT_FALSE(Chart(*form)->xAxis->tickLabels()); // no 1899-12-30
    for (const char* label : {"lbNext", "lbTranLow", "lbTranHigh", "lbTranDiff", "lbStartTime", "lbEndTime",
                              "lbTranMarker", "lbTimeMarker"})
        EXPECT_EQ(Text(*form, label), "") << label;
}

// The second database's name is Latin-1, as logs of older settings are:
// its legend, read-outs and title show it as such.
TEST_F(ChartFormTest, TwoDatabasesAreTwoSetsOfCurvesWithALegend) {
    // The file name's bytes are written unchanged. The content is two samples whose Next goes from
    // 5100 to 5150.
    std::ofstream(QFile::encodeName(dataDir_).toStdString() + "/srv_s\xE9les_20080619.tmd", std::ios::binary)
        << "09:05,5000,5000,5001,5100,2\r\n09:06,5000,5000,5002,5150,2\r\n";
    auto form = MakeForm();
    // The second name is given as Latin-1 text, the same way the list shows it.
    Select(*form, {"srv_employee_20080619.tmd", QString::fromLatin1("srv_s\xE9les_20080619.tmd")});
    TRChart* chart = Chart(*form);
    ASSERT_EQ(chart->DatabaseCount(), 2u);
    EXPECT_EQ(chart->Series(0, kOldest)->dataCount(), 3);
    EXPECT_EQ(chart->Series(1, kOldest)->dataCount(), 2);
    // Series names are the file name's first two parts joined by a colon, followed by the series
    // title.
    EXPECT_EQ(chart->Series(1, kOldest)->name(), QString::fromLatin1("srv:s\xE9les Oldest"));
    EXPECT_NE(chart->Series(0, kNext)->pen().color(), chart->Series(1, kNext)->pen().color());
    EXPECT_TRUE(chart->legend->visible());
    // Below the plot, not over it.
    chart->replot();
    // After a replot, the legend's outer rectangle must not overlap the plot area.
    EXPECT_FALSE(chart->legend->outerRect().intersects(chart->axisRect()->rect()));
    // One read-out per database, joined by a comma. The second log's Next goes from 5100 to 5150
    // and reads 50.
    EXPECT_EQ(Text(*form, "lbNext"), QString::fromLatin1("srv:employee 60, srv:s\xE9les 50"));
    EXPECT_TRUE(chart->ReportTitle().contains(QString::fromLatin1("s\xE9les"))) << chart->ReportTitle().toStdString();
}

TEST_F(ChartFormTest, AGapInCollectionIsABreakInTheCurves) {
    QFile log(dataDir_ + "/srv_gap_20080701.tmd");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    // Samples at 09:00, 09:01 and 09:02, then at 09:30 and 09:31. The 28-minute hole between the
    // third and fourth samples is where the break goes.
    log.write("09:00,1,1,1,10,1\r\n09:01,1,1,1,11,1\r\n09:02,1,1,1,12,1\r\n09:30,1,1,1,40,1\r\n09:31,1,1,1,41,1\r\n");
    log.close();
    auto form = MakeForm();
    Select(*form, {"srv_gap_20080701.tmd"});
    QCPGraph* next = Chart(*form)->Series(0, kNext);
    ASSERT_EQ(next->dataCount(), 6); // five points and one gap
    int gaps = 0;
    // A break is stored as a point whose value is NaN, so the drawn line stops there.
    for (auto it = next->data()->constBegin(); it != next->data()->constEnd(); ++it) gaps += std::isnan(it->value);
    EXPECT_EQ(gaps, 1);
}

TEST_F(ChartFormTest, DenseMarksAreSummedUpAndTheRareOnesDrawn) {
    // "Oldest" stands, then jumps: a sweep on every other line, and one restore.
    QByteArray text;
    long oldest = 100;
    for (int i = 0; i < 600; ++i) {
        if (i % 2 == 1) oldest += 20000;
        if (i == 300) oldest = 50;
        text += QStringLiteral("%1:%2,%3,%3,%3,%4,1\r\n")
                    .arg(i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'))
                    .arg(oldest).arg(oldest + 10).toLatin1();
    }
    QFile log(dataDir_ + "/srv_marks_20080701.tmd");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(text);
    log.close();
    auto form = MakeForm();
    Select(*form, {"srv_marks_20080701.tmd"});
    TRChart* chart = Chart(*form);
    chart->replot();
    const MarkLabels* marks = chart->Marks(0);
    // More marks fall in view than get a label drawn, and the rest are summed up by kind.
    EXPECT_GT(marks->InView(), marks->Drawn());
    EXPECT_TRUE(marks->Summary().contains("1 RESTORE")) << marks->Summary().toStdString();
    EXPECT_TRUE(marks->Summary().contains("SWEEP")) << marks->Summary().toStdString();
    // Whole inside the plot, also the first one, at its left edge.
    ASSERT_FALSE(marks->Boxes().empty());
    // The box with the smallest left edge must start within 40 px of the plot's left side, and
    // every box must lie wholly inside the plot.
    const auto leftmost = std::min_element(marks->Boxes().begin(), marks->Boxes().end(),
                                           [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
    EXPECT_LT(leftmost->left(), chart->axisRect()->left() + 40);
    for (const QRectF& box : marks->Boxes()) EXPECT_TRUE(QRectF(chart->axisRect()->rect()).contains(box));
    // Zoomed in far enough, each is drawn and no summary is needed.
    for (int i = 0; i < 20; ++i) Press(*form, "tbtnZoomIn");
    chart->replot();
    EXPECT_GT(marks->Drawn(), 0);
    EXPECT_EQ(marks->Drawn(), marks->InView());
    EXPECT_TRUE(marks->Summary().isEmpty());
}

// Today's log grows while the window shows it: the new lines arrive without
// a reload, the view's end moves with the data while a zoom elsewhere stays,
// and the next day's log joins at midnight, selected in the list, so that a
// reload (F5) the next day keeps it and follows it.
TEST_F(ChartFormTest, TodaysLogIsFollowedAsItGrows) {
    auto form = MakeForm();
    // The date the form treats as today, injected so the test does not depend on the clock.
    form->today = [] { return QDate(2008, 7, 1); };
    QLabel* live = Find<QLabel>(*form, "LiveLabel");
    Select(*form, {"srv_employee_20080619.tmd"});
    EXPECT_FALSE(live->isVisible()); // an old day is not followed

    WriteDay("srv_live_20080701.tmd", 30); // 08:00 to 08:29
    form->FillFileList();
    // Waits for the list to finish reading the directory, so the new file's row exists before it
    // is selected.
    QTest::qWaitFor([&] { return !FileList(*form)->Reading(); });
    Select(*form, {"srv_live_20080701.tmd"});
    ASSERT_EQ(Points(*form), 30u);
    EXPECT_TRUE(live->isVisible());
    // The live label shows the time of the last sample read.
    EXPECT_TRUE(live->text().contains("08:29")) << live->text().toStdString();

    // Opens a new handle for each append. The handle closes when the call ends, which flushes the
    // bytes.
    const auto append = [&](const QString& name, const QByteArray& lines) {
        QFile log(dataDir_ + "/" + name);
        ASSERT_TRUE(log.open(QIODevice::Append));
        log.write(lines);
    };
    const auto dataEnd = [&] { return form->State().DataTimeRange()->upper; };
    // One whole line and one without its line end: only the whole line counts, giving 31 samples.
    append("srv_live_20080701.tmd", "08:30,1030,1060,1100,1200,3\r\n08:31,1031,1062,1101,1210,");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Points(*form) == 31; }));
    append("srv_live_20080701.tmd", "2\r\n"); // the torn line is read once whole
    ASSERT_TRUE(QTest::qWaitFor([&] { return Points(*form) == 32; }));
    EXPECT_TRUE(live->text().contains("08:31")) << live->text().toStdString();
    // The view's end is the data's end, and the end-time line moves with it along with its
    // read-out.
    EXPECT_DOUBLE_EQ(form->State().VisibleRange(Axis::Time).upper, dataEnd());
    EXPECT_EQ(Text(*form, "lbEndTime"), DateTimeLabel(dataEnd())); // the end line moves with the end

    Press(*form, "tbtnZoomIn"); // a window inside the day: it stays
    const AxisRange zoomed = form->State().VisibleRange(Axis::Time);
    append("srv_live_20080701.tmd", "08:32,1032,1064,1102,1220,2\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Points(*form) == 33; }));
    // Once zoomed, the time range stays put while the data grows.
    EXPECT_EQ(form->State().VisibleRange(Axis::Time), zoomed);

    // A file for the next day appears and joins the same database as a second path, with no
    // selection or reload, giving 34 samples.
    QFile next(dataDir_ + "/srv_live_20080702.tmd");
    ASSERT_TRUE(next.open(QIODevice::WriteOnly));
    next.write("00:00,1040,1070,1110,1300,1\r\n");
    next.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Points(*form) == 34; }));
    EXPECT_EQ(form->State().Databases().at(0).paths.size(), 2u);
    append("srv_live_20080702.tmd", "00:01,1041,1071,1111,1310,1\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Points(*form) == 35; }));
    EXPECT_TRUE(live->text().contains("00:01")) << live->text().toStdString();
    const std::vector<std::string> both = {"srv_live_20080701.tmd", "srv_live_20080702.tmd"};
    // The list selects both days on its own; the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return FileList(*form)->SelectedNames() == both; }));
    QTest::qWait(400); // the list's reading of the directory, which must not reload
    EXPECT_EQ(FileList(*form)->SelectedNames(), both);
    EXPECT_EQ(form->State().VisibleRange(Axis::Time), zoomed);

    // Today moves to the next day. F5 must keep both paths, the samples and the following.
    form->today = [] { return QDate(2008, 7, 2); };
    EXPECT_EQ(Find(*form, "tbtnReload")->shortcut(), QKeySequence(Qt::Key_F5));
    Press(*form, "tbtnReload");
    EXPECT_EQ(form->State().Databases().at(0).paths.size(), 2u);
    EXPECT_EQ(Points(*form), 35u);
    EXPECT_TRUE(form->State().Followed(0));
    append("srv_live_20080702.tmd", "00:02,1042,1072,1112,1320,1\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Points(*form) == 36; }));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// A day with stalls, a sweep and a pause in collection, written in uneven
// pieces while the window follows it: the window then shows what a window
// that loads the whole file shows (series, drawn points, marks, read-outs,
// and the summary once it has caught up).
TEST_F(ChartFormTest, ALiveWindowShowsWhatALoadOfTheWholeFileShows) {
    QFile fixture(kData + "/../summary/srv_orders_20240311.tmd");
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray bytes = fixture.readAll();
    const QString name = "srv_orders_20240311.tmd";
    QFile log(dataDir_ + "/" + name);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    // Only the first 100 bytes are written before the window opens, so the live window starts on a
    // partial file.
    log.write(bytes.left(100));
    log.flush();
    auto live = MakeForm();
    live->today = [] { return QDate(2024, 3, 11); };
    live->FillFileList();
    Select(*live, {name});
    ASSERT_TRUE(live->State().Followed(0));
    // Pieces of uneven size: 37 bytes, then piece*7 % 1500 + 1, which gives 260, 321, 748 and 737.
    // Lines are therefore torn at many different places.
    for (qsizetype at = 100, piece = 37; at < bytes.size(); at += piece, piece = piece * 7 % 1500 + 1) {
        log.write(bytes.mid(at, piece));
        log.flush();
        // A line is read once its CR is written.
        const std::size_t lines = std::size_t(bytes.left(at + piece).count('\r'));
        // The expected sample count is the number of CRs written so far; each piece waits for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Points(*live) == lines; })) << lines;
    }
    // A second window loads the whole file at once and must not follow it.
    auto loaded = MakeForm();
    Select(*loaded, {name});
    ASSERT_FALSE(loaded->State().Followed(0));

    const DatabaseView &a = live->State().Databases()[0], &b = loaded->State().Databases()[0];
    ASSERT_EQ(a.data->size(), b.data->size());
    EXPECT_TRUE(std::equal(a.data->x.begin(), a.data->x.end(), b.data->x.begin()));
    // The marks and breaks of the two databases are compared whole.
    EXPECT_EQ(a.marks, b.marks);
    EXPECT_EQ(a.breaks, b.breaks);
    TRChart *grown = Chart(*live), *fresh = Chart(*loaded);
    for (std::size_t s = 0; s < kSeriesCount; ++s) {
        SCOPED_TRACE(SeriesTitle(s));
        EXPECT_TRUE(std::equal(a.data->y[s].begin(), a.data->y[s].end(), b.data->y[s].begin()));
        QCPGraph *g = grown->Series(0, s), *f = fresh->Series(0, s);
        ASSERT_EQ(g->dataCount(), f->dataCount());
        // NaN never equals NaN, so two gaps match when both values are NaN.
        for (int i = 0; i < g->dataCount(); ++i) {
            EXPECT_EQ(g->data()->at(i)->key, f->data()->at(i)->key);
            const double v = g->data()->at(i)->value, w = f->data()->at(i)->value;
            EXPECT_TRUE(v == w || (std::isnan(v) && std::isnan(w))) << i;
        }
    }
    const auto marks = [](TRChart* chart) {
        QStringList texts;
        for (const MarkLabels::Entry& e : chart->Marks(0)->Entries()) texts << QString("%1 %2 %3").arg(e.key).arg(e.value).arg(e.text);
        return texts;
    };
    EXPECT_FALSE(marks(grown).isEmpty());
    EXPECT_EQ(marks(grown), marks(fresh));
    for (const char* label : {"lbNext", "lbStartTime", "lbEndTime"}) EXPECT_EQ(Text(*live, label), Text(*loaded, label)) << label;
    const auto summary = [](const TChartForm& form) {
        QStringList texts;
        const QAbstractItemModel* model = Find<QTreeView>(form, "SummaryTree")->model();
        const std::function<void(const QModelIndex&)> add = [&](const QModelIndex& parent) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                texts << model->index(row, 0, parent).data().toString();
                add(model->index(row, 0, parent));
            }
        };
        add(QModelIndex());
        return texts;
    };
    // The summary panel updates after a delay, so the test waits until both trees, read depth
    // first, give the same texts.
    EXPECT_TRUE(QTest::qWaitFor([&] { return summary(*live) == summary(*loaded); }))
        << summary(*live).join(" | ").toStdString() << "\n" << summary(*loaded).join(" | ").toStdString();
    // The picture a growth drew into is the one a new chart draws of the
    // same state, and so is the next one of a zoom and of the other mode.
    TRChart whole;
    whole.resize(grown->size());
    whole.show();
    const auto same = [&] {
        whole.Show(live->State());
        return QTest::qWaitFor([&] { return grown->grab().toImage() == whole.grab().toImage(); });
    };
    EXPECT_TRUE(same());
    for (const char* button : {"tbtnZoomIn", "tbtnRelative"}) {
        Press(*live, button);
        EXPECT_TRUE(same()) << button;
    }
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// A growth that keeps the chart's ranges (a zoom that ends before the data
// of another database does) is drawn into the window's picture in part:
// the lines' new ends only, between the layers below and above them. The
// picture is then the one a new chart draws of the same state.
TEST_F(ChartFormTest, AGrowthDrawnIntoThePictureEqualsAWholeDrawing) {
    QFile fixture(kData + "/../summary/srv_orders_20240311.tmd");
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray bytes = fixture.readAll();
    const std::string whole = (dataDir_ + "/srv_stock_20240311.tmd").toStdString();
    const std::string growing = (dataDir_ + "/srv_orders_20240311.tmd").toStdString();
    ASSERT_TRUE(fixture.copy(QString::fromStdString(whole)));
    // Cuts after the first line end at or beyond a third of the file, so the log starts with whole
    // lines only.
    const qsizetype half = bytes.indexOf('\n', bytes.size() / 3) + 1;
    QFile log(QString::fromStdString(growing));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(bytes.left(half));
    log.flush();
    // A bare view state with no window. SetSelection and ReadFollowed return nothing on success,
    // which is what the ASSERT_FALSEs require.
    ViewState state;
    ASSERT_FALSE(state.SetSelection({whole, growing}));
    ASSERT_FALSE(state.SetSelection({whole, growing}, false, std::floor(state.DataTimeRange()->lower)));
    const AxisRange time = state.VisibleRange(Axis::Time);
    // The time range ends 0.01 short of its upper bound, and both value axes are set to their own
    // ranges, so the growth below keeps all three.
    state.SetVisibleRange(Axis::Time, {time.lower, time.upper - 0.01});
    for (Axis axis : {Axis::Left, Axis::Right}) state.SetVisibleRange(axis, state.VisibleRange(axis));

    TRChart grown;
    grown.resize(520, 400);
    grown.show();
    grown.Show(state);
    int pictures = 0, wholePictures = 0;
    // afterReplot counts every drawing. beforeReplot, whose counter is reset after the first
    // picture, is what the test counts as a whole drawing.
    QObject::connect(&grown, &QCustomPlot::afterReplot, [&] { ++pictures; });
    QObject::connect(&grown, &QCustomPlot::beforeReplot, [&] { ++wholePictures; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictures > 0; }));
    const QImage before = grown.grab().toImage();
    wholePictures = 0;
    int marked = 0; // lines that bring a mark, whose label the picture gains
    // Appends one whole line at a time up to half the file, reading after each line and showing
    // the state again.
    for (qsizetype at = half; at < bytes.size() / 2;) {
        const qsizetype end = bytes.indexOf('\n', at) + 1;
        log.write(bytes.mid(at, end - at));
        log.flush();
        at = end;
        // Finds the database whose first path is the growing file, without assuming the order of
        // the two in the state.
        const std::size_t database = state.Databases()[0].paths.front() == growing ? 0 : 1;
        const std::size_t marks = state.Databases()[database].marks.size();
        ASSERT_FALSE(state.ReadFollowed(database));
        // A line that adds a mark is counted, because its label needs a whole drawing.
        marked += state.Databases()[database].marks.size() != marks;
        pictures = 0;
        grown.Show(state);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pictures > 0; }));
    }
    EXPECT_EQ(wholePictures, marked); // the other lines' pictures were drawn in part
    const QImage after = grown.grab().toImage();
    EXPECT_NE(after, before);

    // A new chart of the final state must match the picture that was built up in parts.
    TRChart drawn;
    drawn.resize(grown.size());
    drawn.show();
    drawn.Show(state);
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawn.grab().toImage() == after; }));
}

// to what it names, and the read-outs follow.
TEST_F(ChartFormTest, ClickingAWhatHappenedItemMovesTheRangeLinesToIt) {
    QFile log(dataDir_ + "/srv_gap_20080701.tmd");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    // Minutes 480 to 484 and 540 to 542 give samples from 08:00 to 08:04 and from 09:00 to 09:02.
    // The first line is "08:00,100,100,580,1160,1".
    for (int minute : {480, 481, 482, 483, 484, 540, 541, 542}) // a pause from 08:04 to 09:00
        log.write(QStringLiteral("%1:%2,100,100,%3,%4,1\r\n").arg(minute / 60, 2, 10, QChar('0')).arg(minute % 60, 2, 10, QChar('0'))
                      .arg(100 + minute).arg(200 + 2 * minute).toLatin1());
    log.close();
    auto form = MakeForm();
    Select(*form, {"srv_gap_20080701.tmd"});
    auto* tree = Find<QTreeView>(*form, "SummaryTree");
    EXPECT_EQ(tree->accessibleName(), "What happened");
    QAbstractItemModel* model = tree->model();
    // Finds the first item, at any depth, that starts with the gap's text. Its parent is expanded
    // and the item scrolled to, so it has a visible rectangle to click.
    const auto found = model->match(model->index(0, 0), Qt::DisplayRole, "No samples for", 1,
                                    Qt::MatchStartsWith | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    tree->expand(found[0].parent());
    tree->scrollTo(found[0]);
    QApplication::processEvents();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(found[0]).center());
    const ChartData& data = Data(*form);
    // The lines jump to the samples on either side of the gap: index 4, the last before it, and
    // index 5, the first after.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->State().RangeLine(kStartTime) == data.x[4]; }));
    EXPECT_EQ(form->State().RangeLine(kEndTime), data.x[5]);
    EXPECT_EQ(Text(*form, "lbStartTime"), DateTimeLabel(data.x[4]));
    EXPECT_EQ(Text(*form, "lbEndTime"), DateTimeLabel(data.x[5]));
    // The span between the lines is summarized too: the pause alone.
    const auto between = model->match(model->index(0, 0), Qt::DisplayRole, "Between the range lines", 1,
                                      Qt::MatchStartsWith | Qt::MatchRecursive);
    ASSERT_EQ(between.size(), 1);
    // The first child of that item gives the number of samples between the lines: 2, one at each
    // end of the pause.
    EXPECT_TRUE(model->index(0, 0, between[0]).data().toString().startsWith("2 samples\n"))
        << model->index(0, 0, between[0]).data().toString().toStdString();
}

// The threshold is set in the panel, drawn in relative mode when asked, and
// remembered per database in the user's settings, never in mirkal.ini.
TEST_F(ChartFormTest, TheThresholdLineIsDrawnInRelativeModeAndRememberedPerDatabase) {
    // The ini's bytes at the start, compared at the end.
    const QByteArray ini = [&] { QFile f(home_.path() + "/mirkal.ini"); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    {
        // This window is closed and destroyed at the end of the block, before the second one is
        // built.
        auto form = MakeForm();
        Select(*form, {"srv_employee_20080619.tmd"});
        Press(*form, "tbtnRelative");
        EXPECT_FALSE(Chart(*form)->DrawnThreshold(0)); // off until asked for
        Find<QCheckBox>(*form, "ThresholdLine")->click();
        // Ticked without a value of its own, the line stands at 20000.
        EXPECT_EQ(Chart(*form)->DrawnThreshold(0), 20000.0);
        auto* box = Find<QSpinBox>(*form, "ThresholdBox");
        // Select all, type 150 and press Return, as a user edits the box.
        box->selectAll();
        QTest::keyClicks(box, "150");
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(Chart(*form)->DrawnThreshold(0), 150.0);
        EXPECT_EQ(form->State().Databases()[0].threshold, 150);
        Press(*form, "tbtnAutoMin");
        EXPECT_FALSE(Chart(*form)->DrawnThreshold(0)); // relative mode only
        form->close();
    }
    auto form = MakeForm();
    Press(*form, "tbtnRelative");
    Select(*form, {"srv_employee_20080620.tmd"}); // another day of the same database
    EXPECT_EQ(Chart(*form)->DrawnThreshold(0), 150.0);
    EXPECT_EQ(Find<QSpinBox>(*form, "ThresholdBox")->value(), 150);
    QFile f(home_.path() + "/mirkal.ini");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), ini);
}

TEST_F(ChartFormTest, TheFirstWindowFitsALaptopScreenAndTheUsersSizeComesBack) {
    auto form = std::make_unique<TChartForm>(home_.path() + "/");
    // The first size comes from the screen's available area and is already set before show.
    const QRect available = form->screen()->availableGeometry();
    const WindowSize expected = FirstWindowSize(available.width(), available.height());
    EXPECT_EQ(form->size(), QSize(expected.width, expected.height));
    form->show();
    form->resize(1000, 700);
    form->close();
    auto again = std::make_unique<TChartForm>(home_.path() + "/");
    again->show();
    EXPECT_EQ(again->size(), QSize(1000, 700));
}

// Pictures of the window to look at by hand, when asked for: the first
// start, a year, a day of it, two databases and the print preview.
TEST_F(ChartFormTest, Screenshots) {
    const QString out = qEnvironmentVariable("MIRKAL_SCREENSHOTS_DIR");
    const QString year = qEnvironmentVariable("MIRKAL_SCREENSHOT_YEAR"), two = qEnvironmentVariable("MIRKAL_SCREENSHOT_TWO");
    // All three variables are needed; without any one of them the test is skipped.
    if (out.isEmpty() || year.isEmpty() || two.isEmpty()) GTEST_SKIP() << "MIRKAL_SCREENSHOTS_DIR not set";
    WriteSettings("DataPath=" + year + "\r\n");
    auto form = std::make_unique<TChartForm>(home_.path() + "/"); // at the size of a first start
    form->show();
    QTest::qWait(200);
    form->grab().save(out + "/viewer-first-start.png");
    ListView(*form)->selectAll();
    QTest::qWait(200);
    form->grab().save(out + "/viewer-year.png");
    const AxisRange all = form->State().VisibleRange(Axis::Time);
    // The time axis counts days, so day + 1 spans one day; this one is 200 days after the first
    // whole day.
    const double day = std::floor(all.lower) + 200;
    // The zoom signal is emitted with that day as the time range and default-built value ranges.
    emit Chart(*form)->zoomDragged({day, day + 1}, {}, {});
    QTest::qWait(200);
    form->grab().save(out + "/viewer-day.png");
    form->SetDataDirectory(two);
    form->FillFileList();
    ListView(*form)->selectAll();
    QTest::qWait(200);
    form->grab().save(out + "/viewer-two-databases.png");
    // The timer starts before the press, so it fires while the preview is open. It grabs any
    // visible window named CP and closes it, which lets the press return.
    QTimer::singleShot(1500, [&out] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == "CP" && window->isVisible()) {
                window->grab().save(out + "/viewer-print-preview.png");
                window->close();
            }
    });
    Press(*form, "PrintButton");
}

// With MIRKAL_SCREENSHOTS_DIR set, pictures of the live view and of the
// "What happened" panel, on two days of the summary fixtures, the second
// one followed as it grows.
TEST_F(ChartFormTest, LiveAndSummaryScreenshots) {
    const QString out = qEnvironmentVariable("MIRKAL_SCREENSHOTS_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "MIRKAL_SCREENSHOTS_DIR not set";
    const QString fixtures = kData + "/../summary/";
    for (const char* name : {"srv_orders_20240311.tmd", "srv_orders_20240312.tmd"})
        QFile::copy(fixtures + name, dataDir_ + "/" + name);
    auto form = MakeForm();
    form->resize(1280, 760);
    form->today = [] { return QDate(2024, 3, 12); };
    Select(*form, {"srv_orders_20240311.tmd", "srv_orders_20240312.tmd"});
    QFile log(dataDir_ + "/srv_orders_20240312.tmd");
    ASSERT_TRUE(log.open(QIODevice::Append));
    // Twenty more lines for 03:00 to 03:19. Minute 180 writes the counters 3910, 3913, 3917 and
    // 3925.
    for (int minute = 180; minute < 200; ++minute) // the collector goes on writing
        log.write(QStringLiteral("%1:%2,%3,%4,%5,%6,3\r\n").arg(minute / 60, 2, 10, QChar('0')).arg(minute % 60, 2, 10, QChar('0'))
                      .arg(3840 + 70 * (minute - 179)).arg(3843 + 70 * (minute - 179)).arg(3845 + 72 * (minute - 179))
                      .arg(3850 + 75 * (minute - 179)).toLatin1());
    log.close();
    // The wait ends when the state holds 401 samples, the twenty appended lines included.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Points(*form) == 401; }));
    auto* splitter = Find<QSplitter>(*form, "Splitter1");
    const QList<int> sizes = splitter->sizes();
    // Three panes: the last gets 360 px taken from the middle one, and the first keeps its width.
    splitter->setSizes({sizes[0], sizes[1] + sizes[2] - 360, 360}); // room for the summary's lines
    QTest::qWait(WhatHappenedPanel::kGrowthDelayMs + 300); // the summary has caught up
    form->grab().save(out + "/viewer-live.png");

    Press(*form, "tbtnRelative");
    auto* box = Find<QSpinBox>(*form, "ThresholdBox");
    box->selectAll();
    QTest::keyClicks(box, "15000");
    QTest::keyClick(box, Qt::Key_Return);
    Find<QCheckBox>(*form, "ThresholdLine")->click();
    auto* tree = Find<QTreeView>(*form, "SummaryTree");
    QAbstractItemModel* model = tree->model();
    const auto stall = model->match(model->index(0, 0), Qt::DisplayRole, "Oldest active stood still", 1,
                                    Qt::MatchStartsWith | Qt::MatchRecursive);
    ASSERT_EQ(stall.size(), 1);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(stall[0]).center());
    QTest::qWait(300);
    form->grab().save(out + "/viewer-what-happened.png");
}

TEST_F(ChartFormTest, CompanionProgramsWithoutRootDirGiveTheirMessage) {
    // Only the program's own key of the current user counts: a directory
    // recorded for the whole machine or for the whole maker does not.
    QSettings(QSettings::SystemScope, "Velkora", "Mirkal").setValue("RootDir", home_.path());
    QSettings(QSettings::SystemScope, "Velkora", "Dastrel").setValue("RootDir", home_.path());
    QSettings("Velkora").setValue("RootDir", home_.path());
    auto form = MakeForm();
    // Both companion actions must give only a message, the first one the fixed not-installed text,
    // and no error at all.
    Press(*form, "OptionsButton");
    Press(*form, "RunDastrel");
    ASSERT_EQ(messages_.size(), 2);
    EXPECT_EQ(messages_[0], "Mirkal is not installed correctly. Please, reinstall the product.");
    EXPECT_TRUE(messages_[1].contains("not installed")) << messages_[1].toStdString();
    EXPECT_TRUE(errors_.isEmpty());
}

// A home that is not UTF-8 would reach the configurator under another
// name, which would then edit another mirkal.ini.
TEST_F(ChartFormTest, AHomeThatIsNotUtf8IsNotHandedToTheConfigurator) {
    const std::string home = QFile::encodeName(home_.path()).toStdString() + "/h\xF4me/";
    std::filesystem::create_directory(home);
    QSettings("Velkora", "Mirkal").setValue("RootDir", home_.path());
    // The window gets the non-UTF-8 home, and the configurator's root directory exists. The press
    // must end in exactly one error that names that home.
    TChartForm form(home, home);
    QStringList errors;
    form.showError = [&errors](const QString& m) { errors << m; };
    Press(form, "OptionsButton");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QString::fromLatin1("h\xF4me"))) << errors[0].toStdString();
}

TEST_F(ChartFormTest, RootDirThatIsNoTextIsAnErrorNotAMissingProgram) {
    // Unquoted, a comma makes the stored value a list.
    QDir().mkpath(home_.path() + "/settings/Velkora");
    QFile conf(home_.path() + "/settings/Velkora/Dastrel.conf");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // Read back, this value is a list of two strings rather than text, so the action must give an
    // error and not a message.
    conf.write("[General]\nRootDir=/opt/velkora, dastrel\n");
    conf.close();
    auto form = MakeForm();
    Press(*form, "RunDastrel");
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_EQ(errors_, QStringList{"Invalid data type for 'RootDir'."});
}

TEST_F(ChartFormTest, CompanionStartsByItsPathEvenWithBlanksInTheDirectory) {
    // A decoy named like the directory's first word must not be what starts.
    const QString root = home_.path() + "/Velkora Tools";
    QDir().mkpath(root);
    // Writes a shell script that prints each of its arguments on its own line into marker, and
    // makes it executable by the owner only.
    const auto script = [](const QString& path, const QString& marker) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + marker + "'\n").toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    script(root + "/mirkalconfig", home_.path() + "/started");
    // A decoy at the path the directory's first word would give, which is what a command split at
    // the blank would run.
    script(home_.path() + "/Velkora", home_.path() + "/decoy");
    QSettings("Velkora", "Mirkal").setValue("RootDir", root);

    auto form = MakeForm();
    Press(*form, "OptionsButton");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
    // Polls for the script's file for up to five seconds, 20 ms at a time.
    for (int waited = 0; waited < 5000 && !QFile::exists(home_.path() + "/started"); waited += 20) QTest::qWait(20);
    EXPECT_TRUE(QFile::exists(home_.path() + "/started"));
    EXPECT_FALSE(QFile::exists(home_.path() + "/decoy"));
    // It edits the same mirkal.ini as the viewer reads.
    QTest::qWait(100);
    QFile arguments(home_.path() + "/started");
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    // The only arguments are --home and the home with its trailing separator.
    EXPECT_EQ(arguments.readAll(), ("--home\n" + home_.path() + "/\n").toUtf8());

    QSettings("Velkora", "Dastrel").setValue("RootDir", root); // no dastrel there
    Press(*form, "RunDastrel");
    ASSERT_EQ(errors_.size(), 1);
    // Starting a program that is not there fails with errno 2, reported as an error with the
    // system's text.
    EXPECT_EQ(errors_[0], "System Error.  Code: 2.\r\nNo such file or directory.");
}

} // namespace
