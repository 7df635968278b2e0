#include "PngWriter.h"

#include <cstdint>
#include <cstring>
#include <future>
#include <memory>

#include <zlib.h>

namespace mirkal::viewer {

namespace {

// Below this many pixels one thread compresses the picture in less time
// than another one takes to start.
constexpr qsizetype kPixelsForTwoParts = 256 * 1024;

// Rows [first, end) of the picture as PNG scan lines (filter "none", then
// red, green and blue), deflated on their own as raw deflate data: a part
// that is not the last ends on a byte boundary with an empty stored block,
// so the next part's data follows it as if one stream had written both.
struct Part {
    std::unique_ptr<Bytef[]> data;
    std::size_t size = 0;
    uLong adler = adler32(0, nullptr, 0); // of the scan lines
    std::size_t rawSize = 0;
    bool ok = false;
};

Part DeflateRows(const QImage& image, int first, int end, bool last) {
    Part part;
    z_stream stream{};
    // The fastest level: a chart is mostly flat colour, which deflates
    // well without trying harder, and stays exact.
    if (deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return part;
    const int width = image.width();
    const bool rgb32 = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
    const std::size_t rowSize = 1 + 3 * std::size_t(width);
    part.rawSize = rowSize * std::size_t(end - first);
    // Room for the worst case, so that deflate never runs out of it; pages
    // it does not fill cost nothing.
    std::size_t capacity = deflateBound(&stream, uLong(part.rawSize)) + 64;
    part.data = std::make_unique_for_overwrite<Bytef[]>(capacity);
    const auto row = std::make_unique_for_overwrite<Bytef[]>(rowSize);
    row[0] = 0; // filter: none
    bool ok = true;
    for (int y = first; y < end && ok; ++y) {
        if (rgb32) {
            const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            Bytef* to = row.get() + 1;
            for (int x = 0; x < width; ++x, to += 3) {
                to[0] = Bytef(qRed(pixels[x]));
                to[1] = Bytef(qGreen(pixels[x]));
                to[2] = Bytef(qBlue(pixels[x]));
            }
        } else {
            std::memcpy(row.get() + 1, image.constScanLine(y), rowSize - 1);
        }
        part.adler = adler32(part.adler, row.get(), uInt(rowSize));
        stream.next_in = row.get();
        stream.avail_in = uInt(rowSize);
        const int flush = y + 1 < end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            stream.next_out = part.data.get() + part.size;
            stream.avail_out = uInt(capacity - part.size);
            const int result = deflate(&stream, flush);
            part.size = capacity - stream.avail_out;
            if (result == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            const bool done = flush == Z_FINISH ? result == Z_STREAM_END : stream.avail_in == 0 && stream.avail_out != 0;
            if (done) break;
            if (stream.avail_out != 0) { // no progress: should not happen
                ok = false;
                break;
            }
            {
                // More than the bound: grow, keeping what is there.
                const std::size_t grown = 2 * capacity;
                auto bigger = std::make_unique_for_overwrite<Bytef[]>(grown);
                std::memcpy(bigger.get(), part.data.get(), part.size);
                part.data = std::move(bigger);
                capacity = grown;
            }
        }
    }
    deflateEnd(&stream);
    part.ok = ok;
    return part;
}

void PutBigEndian(Bytef* to, std::uint32_t value) {
    to[0] = Bytef(value >> 24);
    to[1] = Bytef(value >> 16);
    to[2] = Bytef(value >> 8);
    to[3] = Bytef(value);
}

} // namespace

bool WritePng(const QImage& source, QIODevice& device) {
    if (source.isNull()) return false;
    const bool rgb32 = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32;
    const QImage image = rgb32 ? source : source.convertToFormat(QImage::Format_RGB888);
    const int height = image.height();

    // Two parts compressed at once on pictures worth it; without a thread
    // to spare the second waits for get().
    const bool split = height >= 2 && qsizetype(image.width()) * height >= kPixelsForTwoParts;
    const int middle = split ? height / 2 : height;
    std::future<Part> second;
    if (split)
        second = std::async(std::launch::async | std::launch::deferred, DeflateRows, std::cref(image), middle, height, true);
    Part parts[2] = {DeflateRows(image, 0, middle, !split), split ? second.get() : Part{}};
    if (!parts[0].ok || (split && !parts[1].ok)) return false;

    // The zlib stream: its header (deflate, 32 KiB window, fastest), the
    // parts, and the checksum of all scan lines.
    const Bytef zlibHeader[2] = {0x78, 0x01};
    Bytef checksum[4];
    PutBigEndian(checksum, std::uint32_t(
                               split ? adler32_combine(parts[0].adler, parts[1].adler, z_off_t(parts[1].rawSize))
                                     : parts[0].adler));
    const std::size_t idatSize = sizeof zlibHeader + parts[0].size + parts[1].size + sizeof checksum;
    if (idatSize > 0x7fffffffu) return false;

    Bytef header[8 + 25 + 8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytef* ihdr = header + 8;
    PutBigEndian(ihdr, 13);
    std::memcpy(ihdr + 4, "IHDR", 4);
    PutBigEndian(ihdr + 8, std::uint32_t(image.width()));
    PutBigEndian(ihdr + 12, std::uint32_t(height));
    const Bytef kind[5] = {8, 2, 0, 0, 0}; // 8 bits, RGB, deflate, no filter choice, not interlaced
    std::memcpy(ihdr + 16, kind, sizeof kind);
    PutBigEndian(ihdr + 21, std::uint32_t(crc32(0, ihdr + 4, 17)));
    Bytef* idat = header + 8 + 25;
    PutBigEndian(idat, std::uint32_t(idatSize));
    std::memcpy(idat + 4, "IDAT", 4);

    uLong crc = crc32(0, idat + 4, 4);
    crc = crc32(crc, zlibHeader, sizeof zlibHeader);
    for (const Part& part : parts)
        if (part.size) crc = crc32_z(crc, part.data.get(), part.size);
    crc = crc32(crc, checksum, sizeof checksum);
    Bytef trailer[4 + 12] = {};
    PutBigEndian(trailer, std::uint32_t(crc));
    Bytef* iend = trailer + 4;
    std::memcpy(iend + 4, "IEND", 4);
    PutBigEndian(iend + 8, std::uint32_t(crc32(0, iend + 4, 4)));

    const auto put = [&device](const void* data, std::size_t size) {
        return device.write(static_cast<const char*>(data), qint64(size)) == qint64(size);
    };
    return put(header, sizeof header) && put(zlibHeader, sizeof zlibHeader) &&
           put(parts[0].data.get(), parts[0].size) && (!parts[1].size || put(parts[1].data.get(), parts[1].size)) &&
           put(checksum, sizeof checksum) && put(trailer, sizeof trailer);
}

} // namespace mirkal::viewer
