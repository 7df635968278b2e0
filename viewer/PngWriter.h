#pragma once
#include <QImage>
#include <QIODevice>

namespace mirkal::viewer {

// Writes `image` as an RGB PNG, quickly: a chart is mostly flat colour, which
// deflates well at the fastest level without the row filters (trying every
// filter on every row took longer than drawing the chart), and a large
// picture is compressed in two parts at once. Alpha is dropped. False when
// the device fails.
bool WritePng(const QImage& image, QIODevice& device);

} // namespace mirkal::viewer
