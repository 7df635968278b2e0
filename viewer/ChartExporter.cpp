#include "ChartExporter.h"

#include "TRChart.h"

namespace mirkal::viewer {

bool ExportChart(const ViewState& state, const QString& title, const QString& path, const QSize& size,
                 ChartFormat format) {
    TRChart chart;
    chart.resize(size);
    chart.SetReportTitle(title);
    chart.Show(state);
    return chart.SaveReport(path, size, format == ChartFormat::Pdf);
}

} // namespace mirkal::viewer
