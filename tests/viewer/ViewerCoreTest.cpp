#include <gtest/gtest.h>

#include <clocale>
#include <sstream>

#include "CsvExport.h"
#include "TransactionLogLoader.h"
#include "ViewMath.h"
#include "ViewerCommandLine.h"

using namespace mirkal::viewer;

namespace {

const std::string kData = MIRKAL_VIEWER_TEST_DATA;

TEST(ViewMath, ZoomInTwiceAndOut) {
    const AxisRange in1 = ZoomedRange({0, 1000}, 110);
    const AxisRange in2 = ZoomedRange(in1, 110);
    const AxisRange out = ZoomedRange({100, 900}, 90);
    EXPECT_DOUBLE_EQ(in1.lower, 100);
    EXPECT_DOUBLE_EQ(in1.upper, 900);
    EXPECT_DOUBLE_EQ(in2.lower, 180);
    EXPECT_DOUBLE_EQ(in2.upper, 820);
    EXPECT_DOUBLE_EQ(out.lower, 20);
    EXPECT_DOUBLE_EQ(out.upper, 980);
}

TEST(ViewMath, DifferenceRoundsTheSignedValueDownFirst) {
    struct Case {
        double low, high;
        const char* difference;
    };
    for (const Case& c : {Case{1200.7, 1000.2, "200"}, Case{1000.5, 1200.2, "200"}, Case{-0.5, 0, "1"},
                          Case{5, 5, "0"}}) {
        SCOPED_TRACE(std::to_string(c.low) + " / " + std::to_string(c.high));
        EXPECT_EQ(DifferenceText(c.low, c.high), c.difference);
    }
    EXPECT_EQ(FloorText(1200.7), "1200");
    EXPECT_EQ(FloorText(-0.5), "-1");
}

TEST(ViewerCommandLine, OptionsAndErrors) {
    ViewerCommandLine line;
    std::string error;
    ASSERT_TRUE(ParseViewerCommandLine({"--home", "/h", "--mode", "relative", "--export-csv", "o.csv",
                                        "--export-png", "o.png", "a.tmd", "b.tmd"},
                                       line, error));
    EXPECT_EQ(line.home, "/h");
    EXPECT_EQ(line.mode, OffsetMode::Relative);
    EXPECT_EQ(line.exportCsv, "o.csv");
    EXPECT_EQ(line.exportPng, "o.png");
    EXPECT_FALSE(line.exportPdf);
    EXPECT_EQ(line.files, (std::vector<std::string>{"a.tmd", "b.tmd"}));

    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    const Case cases[] = {
        {{"--mode", "sideways"}, "'sideways' is not a mode (auto, relative or absolute)"},
        {{"--export-csv"}, "Missing value after '--export-csv'"},
        {{"--zoom"}, "Unknown option '--zoom'"},
        {{"a.tmd"}, "Log files on the command line need --export-csv, --export-png or --export-pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_FALSE(ParseViewerCommandLine(c.arguments, line, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(CsvExport, OneRowPerPointWithLabelsValuesAndMarks) {
    std::setlocale(LC_ALL, "C");
    ChartData data;
    ASSERT_FALSE(LoadChart({kData + "/srv_employee_20080619.tmd"}, OffsetMode::AutomaticMinimum, data).error);
    data.y[kOldest] = {900, 100, 150}; // a restore on the middle point
    std::ostringstream out;
    WriteCsv(out, data, OffsetMode::AutomaticMinimum);
    EXPECT_EQ(out.str(),
              "DateTime,Label,Oldest,Oldest snapshot,Oldest active,Next,Real active,Next dynamic,Mark\n"
              "2008-06-19 09:05,2008-06-19 09:05:00,900,105,120,300,4,0,\n"
              "2008-06-19 09:06,09:06,100,106,121,350,5,50,RESTORE\n"
              "2008-06-19 09:07,09:07,150,106,121,360,0,10,\n");
}

} // namespace
