#include "ChartExporter.h"

#include "TRChart.h"

namespace mirkal::viewer {

namespace {

void Prepare(TRChart& chart, std::shared_ptr<const ChartData> data, OffsetMode mode, int width, int height) {
    chart.resize(width, height);
    chart.ApplyChartMargins(QSize(width, height));
    chart.SetData(std::move(data), mode);
    chart.ApplyAutomaticBounds(); // the save itself draws
}

} // namespace

bool ExportChartPng(std::shared_ptr<const ChartData> data, OffsetMode mode, const QString& path, int width,
                    int height) {
    TRChart chart;
    Prepare(chart, std::move(data), mode, width, height);
    return chart.savePng(path, width, height);
}

bool ExportChartPdf(std::shared_ptr<const ChartData> data, OffsetMode mode, const QString& path, int width,
                    int height) {
    TRChart chart;
    Prepare(chart, std::move(data), mode, width, height);
    return chart.savePdf(path, width, height);
}

} // namespace mirkal::viewer
