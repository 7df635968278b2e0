#pragma once
#include <memory>

#include <QSize>
#include <QString>

#include "ViewState.h"

class QPrinter;

namespace mirkal::viewer {

class TRChart;

enum class ChartFormat { Png, Pdf };

// Every export is written to a temporary file beside `path` and renamed
// into place only when whole: a failure (full disk, a file size limit)
// leaves what was there before and gives a message naming the file.

// Renders the chart as the window would show it after a load, with its
// legend and `title` (what the logs belong to), without a window, on
// `chart`, a chart of its own that may be made before the load is over.
bool ExportChart(TRChart& chart, const ViewState& state, const QString& title, const QString& path,
                 const QSize& size, ChartFormat format, QString& error);

// A page of `chart` laid out for `printer` as printing does, into the PDF
// file the printer names (printing to a file is an export too).
bool PrintToFile(TRChart& chart, const QPrinter& printer, QString& error);

// The table of WriteCsv, one database after the other.
bool ExportCsv(const ViewState& state, const QString& path, QString& error);

} // namespace mirkal::viewer
