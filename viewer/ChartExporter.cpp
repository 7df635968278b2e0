#include "ChartExporter.h"

#include <ostream>
#include <streambuf>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

#include "CsvExport.h"
#include "TRChart.h"

namespace mirkal::viewer {

namespace {

// An ostream's bytes into a Qt device, in blocks; a failed write fails the stream.
class DeviceBuffer : public std::streambuf {
public:
    explicit DeviceBuffer(QIODevice& device) : device_(device) { setp(block_, block_ + sizeof block_); }
    ~DeviceBuffer() override { sync(); }

protected:
    int_type overflow(int_type c) override {
        if (sync() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        const qint64 size = pptr() - pbase();
        if (size && device_.write(pbase(), size) != size) return -1;
        setp(block_, block_ + sizeof block_);
        return 0;
    }

private:
    QIODevice& device_;
    char block_[1 << 16];
};

// Why the file could not be written; a short write (a full disk, a file
// size limit) leaves Qt without a reason of its own.
QString WriteFailure(const QString& path, const QFileDevice& file) {
    const QString reason = file.error() == QFileDevice::NoError || file.errorString() == QLatin1String("Unknown error")
                               ? QStringLiteral("it could not be written whole (is the disk full, or the file too large?)")
                               : file.errorString();
    return QStringLiteral("Cannot write \"%1\": %2").arg(path, reason);
}

// Opens the temporary file, lets `write` fill it and puts it in place.
template <typename Write>
bool SaveWhole(const QString& path, QString& error, Write write) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = WriteFailure(path, file);
        return false;
    }
    if (!write(file) || file.error() != QFileDevice::NoError) {
        error = WriteFailure(path, file);
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = WriteFailure(path, file);
        return false;
    }
    return true;
}

} // namespace

bool ExportChart(TRChart& chart, const ViewState& state, const QString& title, const QString& path,
                 const QSize& size, ChartFormat format, QString& error) {
    chart.resize(size);
    chart.SetReportTitle(title);
    chart.Show(state);
    // Drawn in memory first: the PDF writer does not report a short write,
    // so the bytes go to the file in one checked piece.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!chart.SaveReport(&buffer, size, format == ChartFormat::Pdf)) {
        error = QStringLiteral("Cannot draw the chart for \"%1\"").arg(path);
        return false;
    }
    return SaveWhole(path, error, [&](QIODevice& file) { return file.write(bytes) == bytes.size(); });
}

bool PrintToFile(TRChart& chart, const QPrinter& printer, QString& error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("MirkalView"));
        writer.setResolution(printer.resolution());
        writer.setPageLayout(printer.pageLayout());
        QPainter painter(&writer);
        const QRect paintable = writer.pageLayout().paintRectPixels(writer.resolution());
        chart.RenderPage(&painter, QRectF(QPointF(0, 0), QSizeF(paintable.size())), writer.resolution());
    }
    return SaveWhole(printer.outputFileName(), error, [&](QIODevice& file) { return file.write(bytes) == bytes.size(); });
}

bool ExportCsv(const ViewState& state, const QString& path, QString& error) {
    return SaveWhole(path, error, [&](QIODevice& file) {
        DeviceBuffer buffer(file);
        std::ostream out(&buffer);
        WriteCsv(out, state.Databases(), state.Mode());
        out.flush();
        return bool(out);
    });
}

} // namespace mirkal::viewer
