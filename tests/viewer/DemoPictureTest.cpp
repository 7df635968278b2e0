// The picture step that ends scripts/demo.sh, run on a fixture log: the
// real script, the real program, off screen.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Pixels of a colour, give or take the smoothing of the lines' edges.
int PixelsNear(const QImage& image, QColor colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <= 12)
                ++count;
        }
    return count;
}

TEST(DemoPicture, WritesTheChartOfTheLogAndPrintsWhereItIsAndTheSummary) {
    const fs::path dir = fs::temp_directory_path() / ("mirkal_demo_picture_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path png = dir / "chart.png", out = dir / "out.txt";
    const std::string log = std::string(MIRKAL_VIEWER_TEST_DATA) + "/../summary/srv_orders_20240311.tmd";
    // No display: the demo may run on a machine without one.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY '" + std::string(MIRKAL_DEMO_PICTURE_SCRIPT) +
                                "' '" + MIRKAL_VIEWER_PROGRAM + "' '" + png.string() + "' '" + log + "' >'" +
                                out.string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("Chart of the log: " + png.string()), std::string::npos) << text;
    EXPECT_NE(text.find("srv_orders: 1 log, 201 samples"), std::string::npos) << text;

    const QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1200, 800));
    // Not blank, and the log's curves are drawn: each counter series in its
    // colour over a good part of the width.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20u);
    // "Oldest", "Oldest active" and "Next" in the first database's colours.
    for (const QColor series : {QColor(50, 101, 101), QColor(0, 140, 0), QColor(214, 64, 64)}) {
        SCOPED_TRACE(series.name().toStdString());
        EXPECT_GT(PixelsNear(image, series), image.width() / 2);
    }
    fs::remove_all(dir);
}

} // namespace
