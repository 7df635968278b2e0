#pragma once
#include <memory>

#include <QString>

#include "ChartData.h"

namespace mirkal::viewer {

// Renders the chart as the window would show it after a load, without a window.
bool ExportChartPng(std::shared_ptr<const ChartData> data, OffsetMode mode, const QString& path, int width = 1200,
                    int height = 800);
bool ExportChartPdf(std::shared_ptr<const ChartData> data, OffsetMode mode, const QString& path, int width = 1200,
                    int height = 800);

} // namespace mirkal::viewer
