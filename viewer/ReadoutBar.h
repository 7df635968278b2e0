#pragma once
#include <QWidget>

#include "ViewState.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace mirkal::viewer {

// The read-out bar below the chart: what the range lines and the cursor
// read, each value after its caption, and the zoom direction and cursor
// switches. It shows a view state's texts and reports its two controls.
class ReadoutBar : public QWidget {
    Q_OBJECT
public:
    explicit ReadoutBar(QWidget* parent = nullptr);

    void Show(const ReadOuts& texts);

signals:
    void zoomDirectionChanged(mirkal::viewer::ZoomDirection direction);
    void cursorSwitched(bool on);

private:
    QLabel* AddValue(int row, int column, const char* name, const QString& caption, const QColor& colour = QColor());

    QLabel* lbNext = nullptr;
    QLabel* lbTranLow = nullptr;
    QLabel* lbTranHigh = nullptr;
    QLabel* lbTranDiff = nullptr;
    QLabel* lbStartTime = nullptr;
    QLabel* lbEndTime = nullptr;
    QComboBox* cbZoomScroll = nullptr;
    QCheckBox* cbCursor = nullptr;
    QLabel* lbTranMarker = nullptr;
    QLabel* lbTranMarkerCaption_ = nullptr;
    QLabel* lbTimeMarker = nullptr;
};

} // namespace mirkal::viewer
