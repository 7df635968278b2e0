#pragma once
#include <QImage>
#include <QIODevice>

namespace mirkal::viewer {

// Writes `image` as an RGB PNG, quickly: a chart is mostly flat colour, which
// deflates well without the row filters, and trying every filter on every
// row took longer than drawing the chart. False when the device fails.
bool WritePng(const QImage& image, QIODevice& device);

} // namespace mirkal::viewer
