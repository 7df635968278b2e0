#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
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
#include <QAbstractItemModelTester>

#include "ChartData.h"
#include "ViewMath.h"
#include "LogFileList.h"
#include "TChartForm.h"
#include "TRChart.h"

using namespace mirkal::viewer;

namespace {

const QString kData = QStringLiteral(MIRKAL_VIEWER_TEST_DATA);

// A home directory with mirkal.ini and a data directory holding the sample logs.
class ChartFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::setlocale(LC_ALL, "C");
        ASSERT_TRUE(home_.isValid());
        dataDir_ = home_.path() + "/logs";
        QDir().mkpath(dataDir_);
        for (const QString& name : QDir(kData).entryList({"*.tmd"}, QDir::Files))
            QFile::copy(kData + "/" + name, dataDir_ + "/" + name);
        WriteSettings("DataPath=" + dataDir_ + "\r\n");
        // Companion programs are looked up in a settings store of this test only.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home_.path() + "/settings");
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home_.path() + "/settings");
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, home_.path() + "/system-settings");
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, home_.path() + "/system-settings");
    }

    void WriteSettings(const QString& commonKeys) {
        QFile ini(home_.path() + "/mirkal.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(("[Common]\r\n" + commonKeys).toUtf8());
    }

    std::unique_ptr<TChartForm> MakeForm() {
        auto form = std::make_unique<TChartForm>(home_.path() + "/");
        form->showError = [this](const QString& m) { errors_ << m; };
        form->showMessage = [this](const QString& m) { messages_ << m; };
        form->resize(900, 600);
        form->show();
        return form;
    }

    // The list of names in the file-list part.
    static QListView* ListView(const TChartForm& form) { return form.FileList->findChild<QListView*>("FileNames"); }

    // As a user adds names to the selection with Ctrl+click.
    static void Select(TChartForm& form, const QStringList& names) {
        QAbstractItemModel* model = ListView(form)->model();
        for (const QString& name : names) {
            const auto found = model->match(model->index(0, 0), Qt::DisplayRole, name, -1, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << name.toStdString();
            ListView(form)->selectionModel()->select(found[0], QItemSelectionModel::Select);
        }
    }

    static QStringList Names(const TChartForm& form) {
        QStringList names;
        for (int row = 0; row < ListView(form)->model()->rowCount(); ++row)
            names << ListView(form)->model()->index(row, 0).data().toString();
        return names;
    }

    static bool NothingSelected(const TChartForm& form) { return !ListView(form)->selectionModel()->hasSelection(); }

    QTemporaryDir home_;
    QString dataDir_;
    QStringList errors_, messages_;
};

TEST_F(ChartFormTest, StartUpState) {
    auto form = MakeForm();
    EXPECT_EQ(form->windowTitle(), "Transaction state viewer");
    EXPECT_EQ(form->DataDirectory(), dataDir_ + "/");
    EXPECT_EQ(Names(*form).size(), 4);
    EXPECT_EQ(Names(*form).value(0), "srv_employee_20080619.tmd");
    EXPECT_TRUE(NothingSelected(*form));
    EXPECT_TRUE(form->Chart->Data().empty());

    EXPECT_TRUE(form->tbtnAutoMin->isChecked());
    EXPECT_FALSE(form->tbtnRelative->isChecked() || form->tbtnAbs->isChecked());
    EXPECT_TRUE(form->tbtnFull->isChecked());
    EXPECT_FALSE(form->tbtnDynamic->isChecked());
    EXPECT_FALSE(form->tbtnRAMin->isChecked());
    for (std::size_t s = 0; s < kSeriesCount; ++s) {
        SCOPED_TRACE(SeriesTitle(s));
        const bool activeAtStart = s != kRealActive && s != kNextDynamic;
        EXPECT_EQ(form->Chart->SeriesActive(s), activeAtStart);
        EXPECT_EQ(form->clbTrans->item(int(s))->checkState() == Qt::Checked, activeAtStart);
    }

    const std::pair<QLabel*, const char*> designCaptions[] = {
        {form->lbNext, "999999999"},       {form->lbTranLow, "tr. number 1"},
        {form->lbTranHigh, "tr. number 2"}, {form->lbTranDiff, "difference"},
        {form->lbTranMarker, "tr. number"}, {form->lbTimeMarker, "date/time"},
    };
    for (const auto& [label, caption] : designCaptions) EXPECT_EQ(label->text(), caption) << caption;
    // Both time labels show the moment the window appeared.
    EXPECT_EQ(form->lbStartTime->text(), form->lbEndTime->text());
    EXPECT_TRUE(form->lbStartTime->text().startsWith(QDate::currentDate().toString("yyyy-MM-dd")));
    EXPECT_EQ(form->cbZoomScroll->currentText(), "Horizontal");
    EXPECT_FALSE(form->cbCursor->isChecked());
}

TEST_F(ChartFormTest, ToolButtonHints) {
    auto form = MakeForm();
    const std::pair<QAction*, const char*> hints[] = {
        {form->tbtnReload, "Reload current log file"},
        {form->tbtnChangeDir, "Open directory with Mirkal log files"},
        {form->tbtnRelative, "Relative (oldest)"},
        {form->tbtnAbs, "Absolute"}, // icon-only: a hint of its own
        {form->tbtnAutoMin, "Automatic mimimum"},
        {form->tbtnFull, "Main transaction data"},
        {form->tbtnDynamic, "Next dynamic graph"},
        {form->tbtnRAMin, "Real Active absolute/relative view"},
        {form->PrintButton, "Print preview"},
        {form->OptionsButton, "Options"},
        {form->RunDastrel, "Run Dastrel"},
        {form->HelpButton, "Help"},
    };
    for (const auto& [action, hint] : hints) {
        SCOPED_TRACE(action->objectName().toStdString());
        EXPECT_EQ(form->ToolBar1->widgetForAction(action)->toolTip().toStdString(), hint);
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
    QMap<QKeySequence, int> uses;
    for (QAction* action : form->findChildren<QAction*>())
        for (const QKeySequence& key : action->shortcuts()) ++uses[key];
    for (const auto& [name, key] : keys) {
        SCOPED_TRACE(name);
        QAction* action = form->findChild<QAction*>(name);
        ASSERT_TRUE(action);
        EXPECT_TRUE(action->shortcuts().contains(QKeySequence(key)));
        EXPECT_EQ(uses.value(QKeySequence(key)), 1);
    }
    // Every tool button has an icon and a hint.
    for (QAction* action : form->ToolBar1->actions())
        if (!action->isSeparator()) {
            EXPECT_FALSE(action->icon().isNull()) << action->objectName().toStdString();
            EXPECT_FALSE(action->toolTip().isEmpty()) << action->objectName().toStdString();
        }

    // Whole names: as tooltips, elided in the middle, and a typical one fits.
    EXPECT_EQ(ListView(*form)->model()->index(0, 0).data(Qt::ToolTipRole).toString(), "srv_employee_20080619.tmd");
    EXPECT_EQ(ListView(*form)->textElideMode(), Qt::ElideMiddle);
    EXPECT_GE(ListView(*form)->viewport()->width(),
              ListView(*form)->fontMetrics().horizontalAdvance("srv_employee_20080619.tmd"));
    EXPECT_EQ(form->findChild<QLabel*>("DataDirectoryLabel")->text(), QDir::toNativeSeparators(dataDir_ + "/"));

    // Size and splitter come back at the next start.
    auto* splitter = form->findChild<QSplitter*>("Splitter1");
    form->resize(777, 555);
    splitter->setSizes({300, 477});
    const QList<int> sizes = splitter->sizes();
    form->close();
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
    QFile::remove(home_.path() + "/mirkal.ini");
    auto form = MakeForm();
    EXPECT_EQ(form->DataDirectory(), home_.path() + "/");
    EXPECT_EQ(form->LogExtension(), "tmd");
}

TEST_F(ChartFormTest, ListsEntriesOfTheConfiguredExtensionDirectoriesToo) {
    QDir(dataDir_).mkdir("old.log");
    QFile(dataDir_ + "/a_b_20080101.log").open(QIODevice::WriteOnly);
    WriteSettings("DataPath=" + dataDir_ + "/\r\nLogExtention=log\r\n");
    auto form = MakeForm();
    EXPECT_EQ(form->DataDirectory(), dataDir_ + "/"); // no second separator
    EXPECT_EQ(Names(*form), QStringList({"a_b_20080101.log", "old.log"}));
}

TEST_F(ChartFormTest, TheFileListIsAModelThatFollowsEveryRefill) {
    auto form = MakeForm();
    QAbstractItemModelTester tester(ListView(*form)->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(ListView(*form)->accessibleName(), "Log files");
    // A name that is not UTF-8 is listed and opens its file.
    const std::string latin1 = QFile::encodeName(dataDir_).toStdString() + "/\xE9t\xE9_db_20080623.tmd";
    std::filesystem::copy_file((kData + "/srv_employee_20080619.tmd").toStdString(), latin1);
    form->FillFileList();
    ASSERT_EQ(Names(*form).size(), 5);
    EXPECT_EQ(Names(*form).value(4), QString::fromLatin1("\xE9t\xE9_db_20080623.tmd"));
    ListView(*form)->selectionModel()->select(ListView(*form)->model()->index(4, 0), QItemSelectionModel::Select);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(' ').toStdString();
    EXPECT_EQ(form->Chart->Data().size(), 3u);
    // Click, then Shift+click: both days and only they.
    const auto click = [&form](int row, Qt::KeyboardModifiers keys) {
        QTest::mouseClick(ListView(*form)->viewport(), Qt::LeftButton, keys,
                          ListView(*form)->visualRect(ListView(*form)->model()->index(row, 0)).center());
    };
    click(0, Qt::NoModifier);
    click(1, Qt::ShiftModifier);
    EXPECT_EQ(ListView(*form)->selectionModel()->selectedRows().size(), 2);
    EXPECT_EQ(form->Chart->Data().size(), 3u + 2u);

    std::filesystem::remove(latin1);
    QFile::remove(dataDir_ + "/srv_employee_20080622.tmd");
    form->FillFileList();
    EXPECT_EQ(Names(*form), QStringList({"srv_employee_20080619.tmd", "srv_employee_20080620.tmd",
                                         "srv_employee_20080621.tmd"}));
    EXPECT_TRUE(NothingSelected(*form));
    form->SetDataDirectory(home_.path() + "/absent");
    form->FillFileList();
    EXPECT_TRUE(Names(*form).isEmpty());
}

TEST_F(ChartFormTest, SelectingLoadsAndModeButtonsReload) {
    auto form = MakeForm();
    Select(*form, {"srv_employee_20080619.tmd"});
    const ChartData* data = &form->Chart->Data();
    ASSERT_EQ(data->size(), 3u);
    EXPECT_EQ(data->y[kOldest][0], 100);
    EXPECT_EQ(form->lbNext->text(), "60");
    EXPECT_EQ(form->lbTranLow->text(), "100");
    EXPECT_EQ(form->lbTranHigh->text(), "360");
    EXPECT_EQ(form->lbTranDiff->text(), "260");
    EXPECT_EQ(form->lbStartTime->text(), "2008-06-19 09:05:00");
    EXPECT_EQ(form->lbEndTime->text(), "2008-06-19 09:07:00");

    struct Case {
        const char* name;
        QAction* button;
        double oldest, next;
    };
    const Case cases[] = {
        {"relative", form->tbtnRelative, 0, 200},
        {"absolute", form->tbtnAbs, 0, 200},
        {"automatic minimum", form->tbtnAutoMin, 100, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.button->trigger();
        EXPECT_TRUE(c.button->isChecked());
        data = &form->Chart->Data();
        ASSERT_EQ(data->size(), 3u);
        EXPECT_EQ(data->y[kOldest][0], c.oldest);
        EXPECT_EQ(data->y[kNext][0], c.next);
        EXPECT_EQ(form->lbTranLow->text().toDouble(), form->Chart->yAxis->range().lower);
    }
    // Pressing the button that is down keeps it down.
    form->tbtnAutoMin->trigger();
    EXPECT_TRUE(form->tbtnAutoMin->isChecked());
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();

    // A mode switch works on the counters already read: the file may be gone.
    ASSERT_TRUE(QFile::remove(dataDir_ + "/srv_employee_20080619.tmd"));
    form->tbtnRelative->trigger();
    EXPECT_EQ(form->Chart->Data().size(), 3u);
    EXPECT_EQ(form->Chart->Data().y[kNext][0], 200);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// Drags a zoom rectangle over the chart between two pixels.
void DragZoom(TRChart* chart, QPoint from, QPoint to) {
    QTest::mousePress(chart, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), chart->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(chart, &move);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
}

bool ShowsAll(TRChart* chart, QCPAxis* axis, std::size_t series) {
    const auto& values = chart->Data().y[series];
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return axis->range().lower <= double(*low) && double(*high) <= axis->range().upper;
}

TEST_F(ChartFormTest, NoZoomLeavesTheSelectedDataInvisibleForGood) {
    auto form = MakeForm();
    TRChart* chart = form->Chart;
    Select(*form, {"srv_employee_20080619.tmd", "srv_employee_20080620.tmd"});
    const QRect plot = chart->axisRect()->rect();

    // Both directions, a rectangle, reset, then the dynamic curve: it shows.
    form->cbZoomScroll->setCurrentIndex(1);
    DragZoom(chart, plot.topLeft() + QPoint(40, 40), plot.center());
    EXPECT_LT(chart->xAxis->range().size(), 1.0);
    form->tbtnReset->trigger();
    form->tbtnDynamic->trigger();
    EXPECT_TRUE(ShowsAll(chart, chart->yAxis2, kNextDynamic));
    EXPECT_TRUE(chart->yAxis2->tickLabels());

    // A zoom of the shown right axis stays after reset; its minimum button brings all back.
    DragZoom(chart, plot.topLeft() + QPoint(10, plot.height() / 2), plot.bottomRight() - QPoint(10, 10));
    form->tbtnReset->trigger();
    EXPECT_FALSE(ShowsAll(chart, chart->yAxis2, kNextDynamic));
    form->tbtnRAMin->trigger();
    EXPECT_TRUE(ShowsAll(chart, chart->yAxis2, kNextDynamic));
    EXPECT_EQ(chart->yAxis2->range().lower, 0);
}

// A landscape A4 page as a printer of `dotsPerInch` gets it.
QImage PrintedPage(TRChart* chart, double dotsPerInch) {
    QImage page(int(11.69 * dotsPerInch), int(8.27 * dotsPerInch), QImage::Format_RGB32);
    page.setDotsPerMeterX(int(dotsPerInch / 0.0254));
    page.setDotsPerMeterY(int(dotsPerInch / 0.0254));
    page.fill(Qt::white);
    QPainter painter(&page);
    chart->RenderPage(&painter, QRectF(page.rect()), dotsPerInch);
    painter.end();
    if (const QString dir = qEnvironmentVariable("MIRKAL_PRINT_PAGES_DIR"); !dir.isEmpty())
        page.save(dir + QStringLiteral("/page-%1dpi.png").arg(int(dotsPerInch))); // to look at by hand
    return page;
}

TEST_F(ChartFormTest, APrintedPageLooksTheSameAtEveryPrinterResolution) {
    auto form = MakeForm();
    Select(*form, {"srv_employee_20080619.tmd", "srv_employee_20080620.tmd"});
    const QImage screen = PrintedPage(form->Chart, 96);
    const QImage printer = PrintedPage(form->Chart, 300).scaled(screen.size(), Qt::IgnoreAspectRatio,
                                                                 Qt::SmoothTransformation);
    // Text drawn at the printer's resolution and scaled again would cover
    // the page; here the two pages differ only by their sharpness.
    double difference = 0;
    QRect inked;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            difference += std::abs(qGray(screen.pixel(x, y)) - qGray(printer.pixel(x, y)));
            if (qGray(printer.pixel(x, y)) < 200) inked |= QRect(x, y, 1, 1);
        }
    EXPECT_LT(difference / (screen.width() * screen.height()), 8.0);
    // Everything within the print margins: 15 % left and right, 14 % top and bottom.
    const QRect margins(int(screen.width() * 0.15) - 1, int(screen.height() * 0.14) - 1, int(screen.width() * 0.70) + 2,
                        int(screen.height() * 0.72) + 2);
    EXPECT_TRUE(margins.contains(inked)) << inked.x() << "," << inked.y() << " " << inked.width() << "x" << inked.height();
    EXPECT_GT(inked.width(), margins.width() * 9 / 10);
}

TEST_F(ChartFormTest, RangeLineReadOutsFollowTheLinesThroughZoomAndReset) {
    auto form = MakeForm();
    TRChart* chart = form->Chart;
    Select(*form, {"srv_employee_20080619.tmd"});
    form->cbZoomScroll->setCurrentIndex(1);
    const auto expectReadOutsAtTheLines = [&] {
        EXPECT_EQ(form->lbStartTime->text(), DateTimeLabel(chart->RangeLineValue(TRChart::ctStartTime)));
        EXPECT_EQ(form->lbEndTime->text(), DateTimeLabel(chart->RangeLineValue(TRChart::ctEndTime)));
        EXPECT_EQ(form->lbTranLow->text().toStdString(), FloorText(chart->RangeLineValue(TRChart::ctTranLow)));
        EXPECT_EQ(form->lbTranHigh->text().toStdString(), FloorText(chart->RangeLineValue(TRChart::ctTranHigh)));
        EXPECT_EQ(form->lbTranDiff->text().toStdString(),
                  DifferenceText(chart->RangeLineValue(TRChart::ctTranLow), chart->RangeLineValue(TRChart::ctTranHigh)));
    };
    const double start = chart->RangeLineValue(TRChart::ctStartTime);
    form->tbtnZoomIn->trigger();
    EXPECT_GT(chart->RangeLineValue(TRChart::ctStartTime), start); // pushed in by the zoom
    expectReadOutsAtTheLines();
    form->tbtnReset->trigger();
    expectReadOutsAtTheLines();
}

TEST_F(ChartFormTest, RefreshingTheListKeepsTheCurvesUntilTheNextReload) {
    auto form = MakeForm();
    for (const char* item : {"Refreshfilelist1", "Reloadfilelist1", "Refreshlogfilelist1"}) {
        SCOPED_TRACE(item);
        Select(*form, {"srv_employee_20080619.tmd"});
        QFile::copy(kData + "/srv_employee_20080619.tmd", dataDir_ + "/srv_new_" + item + "_20080701.tmd");
        QAction* refresh = form->findChild<QAction*>(item);
        ASSERT_TRUE(refresh);
        refresh->trigger();
        EXPECT_EQ(Names(*form).filter(QString("srv_new_") + item).size(), 1);
        EXPECT_TRUE(NothingSelected(*form));
        EXPECT_EQ(form->Chart->Data().size(), 3u);
    }
    form->tbtnReload->trigger(); // nothing selected now
    EXPECT_TRUE(form->Chart->Data().empty());
}

TEST_F(ChartFormTest, BadLineInTheSecondOfThreeFilesShowsAnErrorAndKeepsTheEarlierPoints) {
    auto form = MakeForm();
    Select(*form, {"srv_employee_20080619.tmd"});
    const QString lowBefore = form->lbTranLow->text();
    Select(*form, {"srv_employee_20080621.tmd", "srv_employee_20080622.tmd"});
    ASSERT_FALSE(errors_.isEmpty());
    EXPECT_TRUE(errors_.last().startsWith("'5x0' is not a valid integer value")) << errors_.last().toStdString();
    EXPECT_TRUE(errors_.last().endsWith('.'));
    EXPECT_EQ(form->Chart->Data().size(), 4u);
    EXPECT_EQ(form->Chart->Series(kNext)->dataCount(), 4);
    EXPECT_EQ(form->lbNext->text(), "60");
    EXPECT_EQ(form->lbTranLow->text(), lowBefore);
}

TEST_F(ChartFormTest, SkipBadLinesShowsTheRestAndListsWhatWasPassedOver) {
    auto form = MakeForm();
    QAction* skip = form->findChild<QAction*>("mSkipBadLines");
    ASSERT_TRUE(skip);
    EXPECT_TRUE(skip->isCheckable());
    EXPECT_FALSE(skip->isChecked()); // a bad line stops the load unless asked
    EXPECT_TRUE(form->menuBar()->actions().first()->menu()->actions().contains(skip));
    Select(*form, {"srv_employee_20080619.tmd", "srv_employee_20080621.tmd", "srv_employee_20080622.tmd"});
    ASSERT_FALSE(errors_.isEmpty());
    const auto errorsBefore = errors_.size();
    EXPECT_EQ(form->Chart->Data().size(), 4u);

    skip->trigger(); // checks it and loads again
    EXPECT_EQ(errors_.size(), errorsBefore);
    EXPECT_EQ(form->Chart->Data().size(), 6u); // all but the bad line
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_.last().contains("Skipped 1 bad line or file"));
    EXPECT_TRUE(messages_.last().contains("line 2 of \"" + dataDir_ + "/srv_employee_20080621.tmd\": '5x0' is not a valid integer value"))
        << messages_.last().toStdString();
}

TEST_F(ChartFormTest, PrintingToAFileIsAnExportThatNeverReplacesALog) {
    auto form = MakeForm();
    Select(*form, {"srv_employee_20080619.tmd"});
    const QString log = dataDir_ + "/srv_employee_20080619.tmd";
    QFile::link(log, home_.path() + "/link.pdf");
    const QByteArray before = [&] { QFile f(log); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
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
    qputenv("PATH", "/nonexistent");
    form->findChild<QAction*>("UsingMirkal1")->trigger();
    qputenv("PATH", path);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_.last().startsWith("No web browser could be started")) << messages_.last().toStdString();
    EXPECT_TRUE(messages_.last().contains("Using Mirkal.html"));
}

TEST_F(ChartFormTest, CurveSetButtonsSwitchSeries) {
    auto form = MakeForm();
    form->tbtnDynamic->trigger();
    for (std::size_t s = 0; s < kSeriesCount; ++s)
        EXPECT_EQ(form->Chart->SeriesActive(s), s == kNextDynamic) << SeriesTitle(s);
    EXPECT_EQ(form->clbTrans->item(int(kNextDynamic))->checkState(), Qt::Checked);

    // "Real active" is only switched by its check box, and stays through the curve sets.
    form->clbTrans->item(int(kRealActive))->setCheckState(Qt::Checked);
    form->tbtnFull->trigger();
    for (std::size_t s = 0; s < kSeriesCount; ++s)
        EXPECT_EQ(form->Chart->SeriesActive(s), s != kNextDynamic) << SeriesTitle(s);
}

TEST_F(ChartFormTest, ValueAxesShowEachWholeNumberOnce) {
    auto form = MakeForm();
    TRChart* chart = form->Chart;
    const auto expectDistinct = [chart](QCPAxis* axis, const char* what) {
        SCOPED_TRACE(what);
        chart->replot();
        const QVector<QString> labels = axis->tickVectorLabels();
        EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size())
            << QStringList(labels.begin(), labels.end()).join(' ').toStdString();
    };
    // Nothing shown yet, and the right axis has no numbers while its series are off.
    expectDistinct(chart->yAxis, "empty left axis");
    EXPECT_FALSE(chart->yAxis2->tickLabels());

    Select(*form, {"srv_employee_20080619.tmd"});
    form->clbTrans->item(int(kRealActive))->setCheckState(Qt::Checked); // counts 0 to 5
    EXPECT_TRUE(chart->yAxis2->tickLabels());
    expectDistinct(chart->yAxis2, "active counts");
    form->tbtnDynamic->trigger(); // no left series left
    expectDistinct(chart->yAxis, "left axis without series");
}

TEST_F(ChartFormTest, RightAxisMinimumButton) {
    auto form = MakeForm();
    QCPAxis* right = form->Chart->yAxis2;
    Select(*form, {"srv_employee_20080620.tmd"}); // active counts 1 and 2
    form->clbTrans->item(int(kRealActive))->setCheckState(Qt::Checked);
    EXPECT_EQ(right->range().lower, 1);
    form->tbtnRAMin->trigger(); // down: from 0
    EXPECT_EQ(right->range().lower, 0);
    EXPECT_EQ(right->range().upper, 2);
    form->tbtnRAMin->trigger(); // up: from the smallest value again
    EXPECT_EQ(right->range().lower, 1);
    EXPECT_TRUE(errors_.isEmpty());

    // Counts below 0 only: a minimum of 0 is above the maximum.
    QFile bad(dataDir_ + "/srv_neg_20080701.tmd");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("09:05,100,105,120,300,-3\r\n09:06,100,105,120,300,-2\r\n");
    bad.close();
    form->FillFileList();
    Select(*form, {"srv_neg_20080701.tmd"});
    form->tbtnRAMin->trigger();
    EXPECT_EQ(errors_, QStringList{"Axis Minimum Value must be <= Maximum."});
    EXPECT_FALSE(form->Chart->Bounds(right).automaticMinimum);
    EXPECT_EQ(right->range().upper, -2);
}

TEST_F(ChartFormTest, ZoomByPercentage) {
    auto form = MakeForm();
    TRChart* chart = form->Chart;
    const auto range = [](QCPAxis* axis) { return std::pair(axis->range().lower, axis->range().upper); };
    using R = std::pair<double, double>;
    chart->SetFixedRange(chart->xAxis, {0, 1000});
    chart->SetFixedRange(chart->yAxis, {0, 500});
    chart->SetFixedRange(chart->yAxis2, {0, 50});

    form->tbtnZoomIn->trigger();
    EXPECT_EQ(range(chart->xAxis), R(100, 900));
    form->tbtnZoomIn->trigger();
    EXPECT_EQ(range(chart->xAxis), R(180, 820));
    EXPECT_EQ(range(chart->yAxis), R(0, 500)); // horizontal only

    chart->SetFixedRange(chart->xAxis, {100, 900});
    form->tbtnZoomOut->trigger();
    EXPECT_EQ(range(chart->xAxis), R(20, 980));

    form->clbTrans->item(int(kRealActive))->setCheckState(Qt::Checked); // the right axis zooms only when in use
    form->cbZoomScroll->setCurrentIndex(1); // Both
    form->tbtnZoomIn->trigger();
    EXPECT_EQ(range(chart->yAxis), R(50, 450));
    EXPECT_EQ(range(chart->yAxis2), R(5, 45));

    form->cbZoomScroll->setCurrentIndex(2); // Vertical
    const R bottom = range(chart->xAxis);
    form->tbtnZoomIn->trigger();
    EXPECT_EQ(range(chart->xAxis), bottom);

    // Reset gives bottom and left their automatic bounds back; the right axis stays zoomed.
    const R right = range(chart->yAxis2);
    Select(*form, {"srv_employee_20080619.tmd"});
    form->tbtnReset->trigger();
    EXPECT_EQ(range(chart->yAxis), R(100, 360));
    EXPECT_EQ(range(chart->yAxis2), right);
}

TEST_F(ChartFormTest, RangeLineReadOuts) {
    auto form = MakeForm();
    form->Chart->SetFixedRange(form->Chart->yAxis, {900, 1300});
    struct Case {
        double low, high;
        const char *lowText, *highText, *difference;
    };
    for (const Case& c : {Case{1200.7, 1000.2, "1200", "1000", "200"}, Case{1000.5, 1200.2, "1000", "1200", "200"}}) {
        SCOPED_TRACE(c.lowText);
        form->Chart->DragRangeLine(TRChart::ctTranLow, c.low);
        form->Chart->DragRangeLine(TRChart::ctTranHigh, c.high);
        EXPECT_EQ(form->lbTranLow->text(), c.lowText);
        EXPECT_EQ(form->lbTranHigh->text(), c.highText);
        EXPECT_EQ(form->lbTranDiff->text(), c.difference);
    }
}

TEST_F(ChartFormTest, DraggingWithTheMouseStaysInsideTheVisibleRange) {
    auto form = MakeForm();
    Select(*form, {"srv_employee_20080619.tmd"});
    TRChart* chart = form->Chart;
    const double end = chart->xAxis->range().upper;
    const int y = int(chart->yAxis->coordToPixel(200));
    // The end-time line lies on the right edge; grab it a pixel away and pull it past the end.
    const QPoint grab(int(chart->xAxis->coordToPixel(end)) - 1, y);
    QTest::mousePress(chart, Qt::LeftButton, {}, grab);
    QMouseEvent move(QEvent::MouseMove, QPointF(grab.x() - 40, y), chart->mapToGlobal(QPointF(grab.x() - 40, y)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(chart, &move);
    const double dragged = chart->RangeLineValue(TRChart::ctEndTime);
    EXPECT_LT(dragged, end);
    EXPECT_EQ(form->lbEndTime->text(), DateTimeLabel(dragged));
    QMouseEvent past(QEvent::MouseMove, QPointF(chart->width() + 50, y), chart->mapToGlobal(QPointF(chart->width() + 50, y)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(chart, &past);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, QPoint(chart->width() - 1, y));
    EXPECT_DOUBLE_EQ(chart->RangeLineValue(TRChart::ctEndTime), end);
}

TEST_F(ChartFormTest, CursorOnAndOff) {
    auto form = MakeForm();
    Select(*form, {"srv_employee_20080619.tmd"});
    const double second = form->Chart->Data().x[1];
    form->Chart->MoveCursorTo(second); // ignored while off
    EXPECT_EQ(form->lbTranMarker->text(), "tr. number");

    form->cbCursor->click();
    form->Chart->MoveCursorTo(second);
    EXPECT_EQ(form->lbTranMarker->text(), "350");
    EXPECT_EQ(form->lbTimeMarker->text(), "2008-06-19 09:06:00");

    form->cbCursor->click();
    EXPECT_EQ(form->lbTranMarker->text(), "");
    EXPECT_EQ(form->lbTimeMarker->text(), "");
    form->cbCursor->click();
    EXPECT_EQ(form->lbTranMarker->text(), ""); // until the mouse moves
}

TEST_F(ChartFormTest, CompanionProgramsWithoutRootDirGiveTheirMessage) {
    // Only the program's own key of the current user counts: a directory
    // recorded for the whole machine or for the whole maker does not.
    QSettings(QSettings::SystemScope, "Velkora", "Mirkal").setValue("RootDir", home_.path());
    QSettings(QSettings::SystemScope, "Velkora", "Dastrel").setValue("RootDir", home_.path());
    QSettings("Velkora").setValue("RootDir", home_.path());
    auto form = MakeForm();
    form->OptionsButton->trigger();
    form->RunDastrel->trigger();
    ASSERT_EQ(messages_.size(), 2);
    EXPECT_EQ(messages_[0], "Mirkal is not installed correctly. Please, reinstall the product.");
    EXPECT_TRUE(messages_[1].contains("not installed")) << messages_[1].toStdString();
    EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(ChartFormTest, RootDirThatIsNoTextIsAnErrorNotAMissingProgram) {
    // Unquoted, a comma makes the stored value a list.
    QDir().mkpath(home_.path() + "/settings/Velkora");
    QFile conf(home_.path() + "/settings/Velkora/Dastrel.conf");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[General]\nRootDir=/opt/velkora, dastrel\n");
    conf.close();
    auto form = MakeForm();
    form->RunDastrel->trigger();
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_EQ(errors_, QStringList{"Invalid data type for 'RootDir'."});
}

TEST_F(ChartFormTest, CompanionStartsByItsPathEvenWithBlanksInTheDirectory) {
    // A decoy named like the directory's first word must not be what starts.
    const QString root = home_.path() + "/Velkora Tools";
    QDir().mkpath(root);
    const auto script = [](const QString& path, const QString& marker) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + marker + "'\n").toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    script(root + "/mirkalconfig", home_.path() + "/started");
    script(home_.path() + "/Velkora", home_.path() + "/decoy");
    QSettings("Velkora", "Mirkal").setValue("RootDir", root);

    auto form = MakeForm();
    form->OptionsButton->trigger();
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
    for (int waited = 0; waited < 5000 && !QFile::exists(home_.path() + "/started"); waited += 20) QTest::qWait(20);
    EXPECT_TRUE(QFile::exists(home_.path() + "/started"));
    EXPECT_FALSE(QFile::exists(home_.path() + "/decoy"));
    // It edits the same mirkal.ini as the viewer reads.
    QTest::qWait(100);
    QFile arguments(home_.path() + "/started");
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    EXPECT_EQ(arguments.readAll(), ("--home\n" + home_.path() + "/\n").toUtf8());

    QSettings("Velkora", "Dastrel").setValue("RootDir", root); // no dastrel there
    form->RunDastrel->trigger();
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_EQ(errors_[0], "System Error.  Code: 2.\r\nNo such file or directory.");
}

} // namespace
