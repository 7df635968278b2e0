#pragma once
#include <memory>

#include <QSize>
#include <QString>

#include "ViewState.h"

namespace mirkal::viewer {

enum class ChartFormat { Png, Pdf };

// Renders the chart as the window would show it after a load, with its
// legend and `title` (what the logs belong to), without a window.
bool ExportChart(const ViewState& state, const QString& title, const QString& path, const QSize& size,
                 ChartFormat format);

} // namespace mirkal::viewer
