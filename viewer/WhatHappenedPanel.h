#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <QTimer>
#include <QWidget>

#include "ViewState.h"

class QCheckBox;
class QSpinBox;
class QStandardItemModel;
class QTreeView;

namespace mirkal::viewer {

// The "What happened" part beside the chart: for each database of the
// selection, what the summary finds over the whole selection and between
// the two range lines (stalls, gaps, transactions started, marks, pauses in
// collection, the threshold crossed), and the threshold of the gap. An item
// clicked asks for the range lines to be moved to its time.
class WhatHappenedPanel : public QWidget {
    Q_OBJECT
public:
    explicit WhatHappenedPanel(QWidget* parent = nullptr);

    // How long samples that grew wait to be summarized again, so that a
    // live view's lines are summarized together.
    static constexpr int kGrowthDelayMs = 1000;

    // Summarizes again what changed since the last call: the samples, the
    // range lines or the thresholds. `state` stays valid until the next call
    // (growth is summarized later, from it).
    void Show(const ViewState& state);

signals:
    void spanChosen(double from, double to);
    void thresholdChanged(std::int64_t value);
    void thresholdShownChanged(bool shown);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Shown {
        std::vector<std::string> sources;
        std::vector<std::shared_ptr<const LogSamples>> samples;
        std::vector<std::uint64_t> grown;
        std::vector<std::int64_t> thresholds;
        std::optional<double> from, to;
        std::optional<AxisRange> data;
        bool operator==(const Shown&) const = default;
    };
    void Update(const ViewState& state, Shown now);
    // The items again; a new selection opens its groups, otherwise what
    // was open stays open.
    void Rebuild(const ViewState& state, bool newSelection);

    QTreeView* tree_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QSpinBox* threshold_ = nullptr;
    QCheckBox* thresholdLine_ = nullptr;
    Shown shown_;  // what the items show
    Shown latest_; // of the last Show
    const ViewState* state_ = nullptr;
    QTimer later_;
    std::vector<SummaryOutcome> whole_; // by database
    bool syncing_ = false;
};

} // namespace mirkal::viewer
