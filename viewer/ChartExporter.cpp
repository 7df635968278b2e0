#include "ChartExporter.h"

#include "TRChart.h"

namespace mirkal::viewer {

bool ExportChart(std::shared_ptr<const ChartData> data, OffsetMode mode, const QString& title, const QString& path,
                 const QSize& size, ChartFormat format) {
    TRChart chart;
    chart.resize(size);
    chart.SetData(std::move(data), mode);
    chart.SetReportTitle(title);
    chart.ApplyAutomaticBounds(); // the save itself draws
    return chart.SaveReport(path, size, format == ChartFormat::Pdf);
}

} // namespace mirkal::viewer
