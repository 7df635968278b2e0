/*
 * Tests the log file list widget against a shared temporary fleet of 100 databases, each with 365
 * daily logs of one sample. The suite writes the fleet once, and each test's SetUp points
 * user-scope QSettings at that test's own temporary home, so one test's remembered choices never
 * reach another. The helpers find the widget's children by object name and read back what the
 * chooser offers, what the view shows and what is selected. The tests cover reading the fleet on
 * another thread and choosing a database, a seven-day choice remembered across a second TChartForm
 * built on the same home, and a growing logs directory whose selection survives.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "common/DateTime.h"
#include "LogFileList.h"
#include "TChartForm.h"
#include "TRChart.h"

// Failures print names, not their characters' bytes.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

using namespace mirkal;
using namespace mirkal::viewer;

namespace {

// The last day of the generated fleet, and the day the tests call today.
const int kLastDay = int(EncodeDate(2026, 12, 13));
// kDatabases times kDays gives the 36500 files counted by the "All databases" entry.
constexpr int kDatabases = 100, kDays = 365;

// i % 10 spreads the databases over ten hosts, so 42 gives "host2_sales42".
std::string DatabaseName(int i) { return "host" + std::to_string(i % 10) + "_sales" + std::to_string(i); }

// Turns a day number into YYYYMMDD; the buffer holds the eight digits and the terminator.
std::string DayStamp(int day) {
    const LocalDateTime t = FromDateTimeValue(day);
    char text[9];
    std::snprintf(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
    return text;
}

// For example, "host2_sales42" and 2026-12-01 give "host2_sales42_20261201.tmd".
std::string LogName(const std::string& database, int day) { return database + "_" + DayStamp(day) + ".tmd"; }

// One sample at noon: each day loads as one point.
void WriteLog(const std::string& path) { std::ofstream(path, std::ios::binary) << "12:00,100,101,102,200,3\r\n"; }

class LogFileListTest : public ::testing::Test {
protected:
    // 100 databases by 365 days, shared by the tests: writing it takes a while.
    static void SetUpTestSuite() {
        // fleet_ lives until TearDownTestSuite, so every test reads the same files.
        fleet_ = new QTemporaryDir;
        // encodeName gives the path in the file system's encoding, which std::ofstream needs.
        const std::string dir = QFile::encodeName(fleet_->path()).toStdString() + "/";
        // The days run from kLastDay - 364 through kLastDay, so each database has 365 files.
        for (int d = 0; d < kDatabases; ++d)
            for (int day = kLastDay - kDays + 1; day <= kLastDay; ++day) WriteLog(dir + LogName(DatabaseName(d), day));
    }
    static void TearDownTestSuite() { delete fleet_; }

    void SetUp() override {
        // The C library locale is fixed, so locale-dependent text does not vary with the machine.
        std::setlocale(LC_ALL, "C");
        ASSERT_TRUE(home_.isValid());
        // Native and INI settings both go into this test's home, whichever format the widget uses.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home_.path() + "/settings");
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home_.path() + "/settings");
        // Only the directory-growth test writes here.
        QDir().mkpath(home_.path() + "/logs");
    }

    static QString FleetDirectory() { return fleet_->path() + "/"; }

    // These lookups go by objectName, so renaming a child in the widget breaks them.
    static QComboBox* Chooser(const LogFileList& list) { return list.findChild<QComboBox*>("DatabaseChooser"); }
    static QListView* View(const LogFileList& list) { return list.findChild<QListView*>("FileNames"); }
    static QToolButton* RangeButton(const LogFileList& list, const char* name) {
        return list.findChild<QToolButton*>(name);
    }
    static QStringList ChooserEntries(const LogFileList& list) {
        QStringList entries;
        for (int i = 0; i < Chooser(list)->count(); ++i) entries << Chooser(list)->itemText(i);
        return entries;
    }
    // Reads the view's model row by row, so it reports only what the chosen database and the
    // filter let through, in display order.
    static QStringList Shown(const LogFileList& list) {
        QStringList names;
        for (int row = 0; row < View(list)->model()->rowCount(); ++row)
            names << View(list)->model()->index(row, 0).data().toString();
        return names;
    }
    static QStringList Selected(const LogFileList& list) {
        QStringList names;
        for (const std::string& name : list.SelectedNames()) names << QString::fromStdString(name);
        return names;
    }
    // Pumps the event loop until reading ends, for up to two minutes because the fleet is large;
    // false means the time ran out.
    static bool Listed(const LogFileList& list) {
        return QTest::qWaitFor([&list] { return !list.Reading(); }, 120000);
    }
    // The range is inclusive and oldest first: Names(s, kLastDay - 6, kLastDay) gives seven names.
    static QStringList Names(const std::string& database, int firstDay, int lastDay) {
        QStringList names;
        for (int day = firstDay; day <= lastDay; ++day) names << QString::fromStdString(LogName(database, day));
        return names;
    }

    // Writes mirkal.ini with the given DataPath into home, then builds the form from home; errors
    // the form would show are collected in errors_.
    std::unique_ptr<TChartForm> MakeForm(const QString& dataPath) {
        QFile ini(home_.path() + "/mirkal.ini");
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(("[Common]\r\nDataPath=" + dataPath + "\r\n").toUtf8());
        ini.close();
        auto form = std::make_unique<TChartForm>(home_.path() + "/");
        form->showError = [this](const QString& m) { errors_ << m; };
        // The fleet is read aside: today is set before the remembered days come back.
        FileListOf(*form).SetToday([] { return kLastDay; });
        form->resize(900, 600);
        form->show();
        return form;
    }

    static LogFileList& FileListOf(const TChartForm& form) { return *form.findChild<LogFileList*>("FileList"); }

    static QTemporaryDir* fleet_;
    QTemporaryDir home_;
    QStringList errors_;
};

QTemporaryDir* LogFileListTest::fleet_ = nullptr;

TEST_F(LogFileListTest, AFleetIsReadAsideAndChosenByDatabaseWithItsDaysAndDates) {
    LogFileList list;
    list.SetToday([] { return kLastDay; });
    QSignalSpy listed(&list, &LogFileList::listed);
    list.Fill(QFile::encodeName(FleetDirectory()).toStdString(), "tmd");
    EXPECT_TRUE(list.Reading()); // thousands of files: another thread reads them
    EXPECT_FALSE(Chooser(list)->isEnabled());
    // Waits for the reading to end before any chooser entry is checked.
    ASSERT_TRUE(Listed(list));
    EXPECT_EQ(listed.count(), 1);

    const QStringList entries = ChooserEntries(list);
    ASSERT_EQ(entries.size(), 1 + kDatabases);
    // 100 databases times 365 days gives 36500.
    EXPECT_EQ(entries[0], "All databases  (36500 files)");
    EXPECT_EQ(entries[1], "host0_sales0  (365 days, 2025-12-14 \u2013 2026-12-13)");
    for (int d = 0; d < kDatabases; ++d)
        EXPECT_EQ(entries.filter(QString::fromStdString(DatabaseName(d) + "  (365 days, 2025-12-14 \u2013 2026-12-13)"))
                      .size(), 1)
            << DatabaseName(d);
    // All of them: no quick choice would tell two databases apart.
    EXPECT_EQ(Shown(list).size(), kDatabases * kDays);
    // Last7days is off while every database is listed.
    EXPECT_FALSE(RangeButton(list, "Last7days")->isEnabled());

    const std::string sales = DatabaseName(42);
    // The trailing space in the pattern keeps the name from matching a longer name that starts the
    // same way.
    Chooser(list)->setCurrentIndex(entries.indexOf(QRegularExpression(QString::fromStdString(sales) + " .*")));
    // setCurrentIndex alone does not emit activated, so the user's choice is imitated by emitting
    // it by hand.
    emit Chooser(list)->activated(Chooser(list)->currentIndex());
    EXPECT_EQ(list.ChosenDatabase(), sales);
    EXPECT_EQ(Shown(list), Names(sales, kLastDay - kDays + 1, kLastDay)); // newest last
    EXPECT_TRUE(RangeButton(list, "Last7days")->isEnabled());

    // The filter narrows the chosen database's names.
    list.SetFilter("1201");
    // Among this database's days, only the stamp 20261201 contains "1201".
    EXPECT_EQ(Shown(list), QStringList({QString::fromStdString(LogName(sales, int(EncodeDate(2026, 12, 1))))}));
    // An empty filter brings back all 365 days.
    list.SetFilter("");
    EXPECT_EQ(Shown(list).size(), kDays);
}

TEST_F(LogFileListTest, LastSevenDaysOfOneDatabaseLoadExactlyItsSevenFilesAndComeBackAtTheNextStart) {
    const std::string sales = DatabaseName(7);
    const QStringList week = Names(sales, kLastDay - 6, kLastDay);
    {
        // The first form lives only inside this block; the second form, built on the same home,
        // must restore the database and days that the first one left behind.
        auto form = MakeForm(FleetDirectory());
        ASSERT_TRUE(Listed(FileListOf(*form)));
        FileListOf(*form).ChooseDatabase(sales);
        EXPECT_TRUE((form->State().PointCount() == 0)); // choosing alone loads nothing
        // From kLastDay, the last seven days are kLastDay - 6 through kLastDay.
        QTest::mouseClick(RangeButton(FileListOf(*form), "Last7days"), Qt::LeftButton);
        EXPECT_EQ(Selected(FileListOf(*form)), week);
        const ChartData& data = *form->State().Databases().at(0).data;
        ASSERT_EQ(data.size(), 7u);
        for (std::size_t point = 0; point < data.size(); ++point)
            EXPECT_EQ(int(data.x[point]), kLastDay - 6 + int(point));
        form->close();
    }
    auto form = MakeForm(FleetDirectory());
    ASSERT_TRUE(Listed(FileListOf(*form)));
    EXPECT_EQ(FileListOf(*form).ChosenDatabase(), sales);
    // Only the chooser text up to and including the space after the name is compared, leaving out
    // the day count.
    EXPECT_EQ(Chooser(FileListOf(*form))->currentText().left(int(sales.size()) + 1), QString::fromStdString(sales + " "));
    EXPECT_EQ(Selected(FileListOf(*form)), week);
    // The seven points come back loaded without any click.
    EXPECT_EQ(form->State().PointCount(), 7u);

    // Another database comes with the same choice of days.
    FileListOf(*form).ChooseDatabase(DatabaseName(8));
    EXPECT_EQ(Selected(FileListOf(*form)), Names(DatabaseName(8), kLastDay - 6, kLastDay));
    // errors_ collects whatever the form would have shown to the user.
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(' ').toStdString();
}

TEST_F(LogFileListTest, NewDaysAndDatabasesAppearWithoutLosingTheSelection) {
    const QString logs = home_.path() + "/logs/";
    const std::string dir = QFile::encodeName(logs).toStdString();
    // Days kLastDay - 3 through kLastDay - 1, so there is no log for today yet.
    for (int day = kLastDay - 3; day <= kLastDay - 1; ++day) WriteLog(dir + LogName("srv_employee", day));
    LogFileList list;
    list.SetToday([] { return kLastDay; });
    list.Fill(dir, "tmd");
    // Three files are listed before Fill returns, with no reading on another thread.
    EXPECT_FALSE(list.Reading());
    // One database: just that one, as a plain list of its days.
    EXPECT_EQ(ChooserEntries(list), QStringList({"srv_employee  (3 days, 2026-12-10 \u2013 2026-12-12)"}));
    // Every direct child control needs an accessible name, and every tool button needs a tooltip.
    for (QWidget* control : list.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    for (QToolButton* button : list.findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        EXPECT_FALSE(button->toolTip().isEmpty()) << button->objectName().toStdString();

    QSignalSpy changes(&list, &LogFileList::selectedLogsChanged);
    // Today still emits one change even though it selects nothing.
    QTest::mouseClick(RangeButton(list, "Today"), Qt::LeftButton);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(Selected(list).isEmpty()); // no log today yet
    QTest::mouseClick(RangeButton(list, "Alldays"), Qt::LeftButton);
    // Alldays selects all three days; deselecting row 1 (2026-12-11) leaves rows 0 and 2.
    View(list)->selectionModel()->select(View(list)->model()->index(1, 0), QItemSelectionModel::Deselect);
    const QStringList selected = Selected(list);
    ASSERT_EQ(selected.size(), 2);
    changes.clear();

    // The collector starts a new day and a second database.
    WriteLog(dir + LogName("srv_employee", kLastDay));
    WriteLog(dir + LogName("dbhost_sales~2", kLastDay));
    // Waits up to a minute for the watched directory to show both databases.
    ASSERT_TRUE(QTest::qWaitFor([&list] { return list.Catalog().databases.size() == 2; }, 60000));
    // srv_employee stays chosen, so its four days are shown and the other database's day is not.
    EXPECT_EQ(Shown(list), Names("srv_employee", kLastDay - 3, kLastDay));
    EXPECT_EQ(Selected(list), selected);
    EXPECT_EQ(changes.count(), 0);
    // A second database adds the "All databases" entry first, counting 4 + 1 = 5 files.
    EXPECT_EQ(ChooserEntries(list),
              QStringList({"All databases  (5 files)", "dbhost_sales~2  (1 day, 2026-12-13)",
                           "srv_employee  (4 days, 2026-12-10 \u2013 2026-12-13)"}));
    // The entry added in front moves the chosen database from index 0 to index 2.
    EXPECT_EQ(Chooser(list)->currentIndex(), 2); // still the database listed before

    // A filter that hides a selected day unloads it; a quick choice clears the filter.
    list.SetFilter("1212");
    EXPECT_EQ(Selected(list), QStringList({selected[1]}));
    EXPECT_EQ(changes.count(), 1);
    list.ChooseDatabase("srv_employee");
    QTest::mouseClick(RangeButton(list, "Today"), Qt::LeftButton);
    // Today clears the filter and selects the log written for kLastDay.
    EXPECT_EQ(list.findChild<QLineEdit*>("FileFilter")->text(), "");
    EXPECT_EQ(Selected(list), Names("srv_employee", kLastDay, kLastDay));
}

} // namespace
