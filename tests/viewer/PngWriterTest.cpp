#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <random>

#include "PngWriter.h"

using mirkal::viewer::WritePng;

namespace {

// A picture like a chart's: flat areas, lines, and a patch of noise that
// deflates badly; with alpha where the format has it.
QImage Picture(int width, int height, QImage::Format format) {
    QImage image(width, height, format);
    image.fill(QColor(255, 255, 255, 200));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(214, 64, 64), 3));
    painter.drawLine(0, height - 1, width - 1, 0);
    painter.end();
    std::mt19937 random(7);
    for (int y = 0; y < height / 3; ++y)
        for (int x = 0; x < width / 3; ++x) image.setPixel(x, y, random() | 0xff000000u);
    return image;
}

// Every pixel comes back as written, alpha dropped: the picture is lossless
// whether it was compressed in one part or in two, and from any format.
TEST(PngWriter, ReadsBackPixelForPixel) {
    const struct {
        int width, height;
        QImage::Format format;
    } cases[] = {
        {1, 1, QImage::Format_RGB32},
        {7, 3, QImage::Format_ARGB32_Premultiplied},
        {1200, 800, QImage::Format_RGB32}, // two parts
        {1201, 799, QImage::Format_ARGB32}, // two parts of unequal rows
        {700, 500, QImage::Format_RGB888},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << int(c.format));
        const QImage image = Picture(c.width, c.height, c.format);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(WritePng(image, buffer));
        QImage read;
        ASSERT_TRUE(read.loadFromData(bytes, "PNG"));
        EXPECT_FALSE(read.hasAlphaChannel());
        EXPECT_EQ(read.convertToFormat(QImage::Format_RGB888), image.convertToFormat(QImage::Format_RGB888));
    }
}

TEST(PngWriter, FailsOnADeviceThatCannotBeWritten) {
    QBuffer closed;
    EXPECT_FALSE(WritePng(Picture(600, 500, QImage::Format_RGB32), closed));
    QBuffer buffer;
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    EXPECT_FALSE(WritePng(QImage(), buffer));
}

} // namespace
