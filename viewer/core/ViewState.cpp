#include "ViewState.h"

#include <algorithm>
#include <cmath>
#include <future>

#include "ChartDataAppend.h"
#include "LogFileDate.h"
#include "TransactionLogLoader.h"

namespace mirkal::viewer {

namespace {

constexpr double kOneMinute = 1.0 / 1440.0;
// The narrowest time span a zoom may show: a few samples of the shortest
// interval the collector takes.
constexpr double kNarrowestTime = kOneMinute;
constexpr double kNarrowestValues = 1.0;
// From about a month of one-minute lines a thread of its own for the
// extent pays for its start.
constexpr std::size_t kExtentApartPoints = 1u << 15;

AxisRange Ordered(AxisRange range) {
    if (range.lower > range.upper) std::swap(range.lower, range.upper);
    return range;
}

// The points of a database within [from, to] and one on each side, so that
// the lines that cross the edges count too.
std::pair<std::size_t, std::size_t> PointsAround(const DatabaseView& view, AxisRange time) {
    const auto& x = view.data->x;
    const std::size_t n = view.data->size();
    if (!view.sorted) return {0, n};
    std::size_t first = std::size_t(std::lower_bound(x.begin(), x.end(), time.lower) - x.begin());
    std::size_t end = std::size_t(std::upper_bound(x.begin(), x.end(), time.upper) - x.begin());
    if (first > 0) --first;
    if (end < n) ++end;
    return {first, end};
}

} // namespace

Axis SeriesAxis(std::size_t series) {
    return series == kRealActive || series == kNextDynamic ? Axis::Right : Axis::Left;
}

std::string LogSource(const std::string& path) {
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    name = name.substr(0, name.rfind('.'));
    const auto dateStart = name.rfind('_');
    if (dateStart == std::string::npos) return name;
    name.resize(dateStart);
    // Host names have no underscore, database names may.
    const auto split = name.find('_');
    if (split == std::string::npos) return name;
    return name.substr(0, split) + ":" + name.substr(split + 1);
}

void FileCollectionBreaks(const LogSamples& samples, std::size_t f, double& usual, std::vector<std::size_t>& breaks) {
    const auto& x = samples.x;
    const std::size_t first = samples.files[f].firstPoint;
    const std::size_t end = f + 1 < samples.files.size() ? samples.files[f + 1].firstPoint : samples.size();
    std::vector<double> steps;
    for (std::size_t i = first + 1; i < end; ++i)
        if (x[i] > x[i - 1]) steps.push_back(x[i] - x[i - 1]);
    if (!steps.empty()) {
        // The median: a few long pauses do not change what is usual.
        std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() / 2), steps.end());
        usual = steps[steps.size() / 2];
    }
    if (usual <= 0) return;
    // Times are minutes as fractions of a day: allow for their rounding.
    const double limit = 2 * usual + 1e-9;
    for (std::size_t i = std::max<std::size_t>(first, 1); i < end; ++i)
        if (x[i] - x[i - 1] > limit) breaks.push_back(i);
}

std::vector<std::size_t> CollectionBreaks(const LogSamples& samples) {
    std::vector<std::size_t> breaks;
    double usual = 0; // of the last file that had two points
    for (std::size_t f = 0; f < samples.files.size(); ++f) FileCollectionBreaks(samples, f, usual, breaks);
    return breaks;
}

Rgb SeriesColour(std::size_t database, std::size_t series) {
    // The first database in the classic colours, darkened where they were
    // too light to read on white; the others in palettes of their own.
    static constexpr Rgb kPalettes[4][kSeriesCount] = {
        {{50, 101, 101}, {107, 107, 182}, {0, 140, 0}, {214, 64, 64}, {196, 98, 0}, {150, 120, 0}},
        {{120, 60, 20}, {160, 40, 130}, {0, 110, 160}, {110, 60, 200}, {110, 110, 110}, {0, 120, 90}},
        {{20, 60, 140}, {150, 90, 30}, {100, 120, 0}, {190, 0, 90}, {70, 70, 160}, {140, 60, 60}},
        {{90, 90, 30}, {0, 120, 120}, {170, 70, 170}, {200, 80, 0}, {60, 110, 60}, {90, 90, 190}},
    };
    return kPalettes[database % 4][series % kSeriesCount];
}

double ContrastOnWhite(Rgb colour) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double luminance = 0.2126 * linear(colour.r) + 0.7152 * linear(colour.g) + 0.0722 * linear(colour.b);
    return 1.05 / (luminance + 0.05);
}

WindowSize FirstWindowSize(int availableWidth, int availableHeight) {
    return {std::max(400, std::min(1180, availableWidth - 60)), std::max(300, std::min(740, availableHeight - 50))};
}

std::optional<std::string> ViewState::SetSelection(const std::vector<std::string>& paths, bool skipBadLines,
                                                  std::optional<double> followDay) {
    databases_.clear();
    skipBadLines_ = skipBadLines;
    fixed_[std::size_t(Axis::Left)].reset();
    fixed_[std::size_t(Axis::Right)].reset();
    cursorTime_.reset();
    for (const std::string& path : paths) {
        const std::string source = LogSource(path);
        auto it = std::find_if(databases_.begin(), databases_.end(),
                               [&source](const DatabaseView& d) { return d.source == source; });
        if (it == databases_.end()) {
            databases_.push_back(DatabaseView{});
            databases_.back().source = source;
            it = std::prev(databases_.end());
        }
        it->paths.push_back(path);
    }
    std::optional<std::string> error;
    for (std::size_t d = 0; d < databases_.size(); ++d) {
        DatabaseView& view = databases_[d];
        auto samples = std::make_shared<LogSamples>();
        const std::vector<std::string>& logs = view.paths;
        double date = 0;
        std::string dateError;
        if (followDay && LogFileDate(logs.back(), date, dateError) && date == *followDay) {
            // The day being written is read through the reader that follows it.
            ReadLogSamples(std::vector<std::string>(logs.begin(), logs.end() - 1), *samples, skipBadLines);
            auto follower = std::make_shared<LogTailReader>(logs.back(), skipBadLines);
            LogTailReader::Update update;
            if (!samples->error && follower->Read(*samples, update)) {
                view.follower = std::move(follower);
                // Room to grow in place: a column moved would copy the year.
                samples->reserve(samples->size() + kAppendHeadroom);
            }
        } else {
            ReadLogSamples(logs, *samples, skipBadLines);
        }
        view.growingSamples_ = samples;
        view.samples = std::move(samples);
        error = Derive(d);
        if (error) {
            // The databases after the failure are not read.
            databases_.resize(d + 1);
            break;
        }
    }
    Refit();
    if (databases_.empty()) lines_ = {};
    // After a failure the lines keep their values, as the labels do.
    if (!error) {
        PlaceTimeLines();
        PlaceTransactionLines();
    }
    return error;
}

std::string ViewState::LoadNotes(std::size_t listed) const {
    LogSamples notes;
    for (const DatabaseView& view : databases_) {
        const LogSamples& samples = *view.samples;
        notes.skipped.insert(notes.skipped.end(), samples.skipped.begin(), samples.skipped.end());
        notes.skippedCount += samples.skippedCount;
        notes.clockSetBack.insert(notes.clockSetBack.end(), samples.clockSetBack.begin(), samples.clockSetBack.end());
    }
    return LoadNotesText(notes, listed);
}

std::optional<std::string> ViewState::AppendSamples(std::size_t database, const LogSamples& more) {
    if (database >= databases_.size() || more.size() == 0) return more.error;
    LogSamples& samples = *databases_[database].growingSamples_;
    const std::size_t offset = samples.size();
    samples.x.insert(samples.x.end(), more.x.begin(), more.x.end());
    for (std::size_t c = 0; c < kCounterCount; ++c)
        samples.counters[c].insert(samples.counters[c].end(), more.counters[c].begin(), more.counters[c].end());
    samples.line.insert(samples.line.end(), more.line.begin(), more.line.end());
    for (LogSamples::File file : more.files) {
        // The continuation of a file already read is the same file.
        if (!samples.files.empty() && samples.files.back().path == file.path) {
            samples.files.back().complete = file.complete;
            continue;
        }
        file.firstPoint += offset;
        samples.files.push_back(file);
    }
    if (more.error) samples.error = more.error;
    return Grow(database);
}

void ViewState::SetThreshold(std::size_t database, std::int64_t value) {
    if (database < databases_.size()) databases_[database].threshold = value;
}

std::optional<std::string> ViewState::ReadFollowed(std::size_t database) {
    DatabaseView& view = databases_.at(database);
    if (!view.follower) return std::nullopt;
    LogSamples& samples = *view.growingSamples_;
    const std::size_t skipped = samples.skippedCount;
    const bool failedBefore = samples.error.has_value();
    LogTailReader::Update update;
    if (!view.follower->Read(samples, update)) view.follower.reset();
    if (update.points == 0 && samples.error.has_value() == failedBefore && samples.skippedCount == skipped)
        return std::nullopt;
    return Grow(database);
}

std::optional<std::string> ViewState::FollowNextDay(std::size_t database, const std::string& path) {
    DatabaseView& view = databases_.at(database);
    if (!view.follower) return std::nullopt;
    LogSamples& samples = *view.growingSamples_;
    LogTailReader::Update update;
    if (view.follower->Read(samples, update)) {
        view.paths.push_back(path);
        view.follower = std::make_shared<LogTailReader>(path, skipBadLines_);
        if (!view.follower->Read(samples, update)) view.follower.reset();
    } else {
        view.follower.reset();
    }
    return Grow(database);
}

std::optional<std::string> ViewState::Grow(std::size_t database) {
    DatabaseView& view = databases_[database];
    const std::optional<AxisRange> before = dataTime_;
    const std::optional<AxisRange> fixedTime = fixed_[std::size_t(Axis::Time)];
    const bool followEnd = before && (!fixedTime || fixedTime->upper >= before->upper - 1e-9);
    const bool endLineAtEnd = before && lines_[kEndTime] && *lines_[kEndTime] >= before->upper - 1e-9;

    ChartData& data = *view.growingData_;
    const std::size_t old = data.size();
    const LoadOutcome outcome = AppendChartData(view.growingSamples_, mode_, data);
    const std::size_t n = data.size();
    // Only the points from the last old one on can change their order or mark.
    const std::size_t from = old > 0 ? old - 1 : 0;
    view.sorted = view.sorted && std::is_sorted(data.x.begin() + from, data.x.end());
    while (!view.marks.empty() && view.marks.back().first >= from) view.marks.pop_back();
    for (std::size_t i = std::max<std::size_t>(from, 1); i + 1 < n; ++i)
        if (const Mark mark = MarkAt(data, i, mode_); mark != Mark::None) view.marks.emplace_back(i, mark);
    FindBreaks(view);
    view.extent_.Extend(data);
    view.nextMove = outcome.nextMove;
    ++view.grown;

    Refit();
    if (followEnd && fixedTime && dataTime_) {
        const double shift = dataTime_->upper - before->upper;
        fixed_[std::size_t(Axis::Time)] = AxisRange{fixedTime->lower + shift, fixedTime->upper + shift};
        Refit();
    }
    if (endLineAtEnd && dataTime_) lines_[kEndTime] = dataTime_->upper;
    return outcome.error;
}

void ViewState::FindBreaks(DatabaseView& view) {
    const LogSamples& samples = *view.samples;
    // Breaks dropped with the points after a failure are found again.
    if (view.breaksOf != view.samples.get() || view.breaks.size() < view.breaksBefore_) {
        view.breaks.clear();
        view.breaksFile_ = view.breaksBefore_ = 0;
        view.usualBefore_ = 0;
        view.breaksOf = view.samples.get();
    }
    // The files before the last keep their breaks; a growing file's usual
    // step, and so its breaks, may change with each line.
    view.breaks.resize(view.breaksBefore_);
    double usual = view.usualBefore_;
    for (std::size_t f = view.breaksFile_; f < samples.files.size(); ++f) {
        if (f + 1 == samples.files.size()) {
            view.breaksFile_ = f;
            view.breaksBefore_ = view.breaks.size();
            view.usualBefore_ = usual;
        }
        FileCollectionBreaks(samples, f, usual, view.breaks);
    }
    while (!view.breaks.empty() && view.breaks.back() >= view.data->size()) view.breaks.pop_back();
}

std::optional<std::string> ViewState::Derive(std::size_t database) {
    DatabaseView& view = databases_[database];
    auto data = std::make_shared<ChartData>();
    // A followed database's series get room to grow in place.
    const LoadOutcome outcome = view.follower ? AppendChartData(view.growingSamples_, mode_, *data)
                                              : DeriveChartData(view.samples, mode_, *data);
    view.nextMove = outcome.nextMove;
    view.growingData_ = data;
    view.data = std::move(data);
    // A year's extent takes a few milliseconds: built beside the marks and
    // the breaks, which only read the series too.
    view.extent_.Clear();
    const auto policy = view.data->size() >= kExtentApartPoints ? std::launch::async | std::launch::deferred
                                                                : std::launch::deferred;
    std::future<void> extent = std::async(policy, [&view] { view.extent_.Extend(*view.data); });
    view.sorted = std::is_sorted(view.data->x.begin(), view.data->x.end());
    view.marks = CollectMarks(*view.data, mode_);
    // Gaps are of the times alone: the same in every mode.
    FindBreaks(view);
    extent.get();
    return outcome.error;
}

std::optional<std::string> ViewState::SetMode(OffsetMode mode) {
    mode_ = mode;
    // A value zoom was of the other mode's numbers: it would show nothing.
    fixed_[std::size_t(Axis::Left)].reset();
    std::optional<std::string> error;
    for (std::size_t d = 0; d < databases_.size(); ++d)
        if (auto e = Derive(d); e && !error) error = e;
    Refit();
    PlaceTransactionLines();
    return error;
}

void ViewState::SetCurves(CurveSet curves) {
    curves_ = curves;
    shown_[kNextDynamic] = curves == CurveSet::Dynamic;
    for (std::size_t s : {kOldest, kOldestSnapshot, kOldestActive, kNext}) shown_[s] = curves == CurveSet::Main;
    Refit();
}

void ViewState::SetSeriesShown(std::size_t series, bool shown) {
    if (series >= kSeriesCount) return;
    shown_[series] = shown;
    Refit();
}

std::optional<std::string> ViewState::SetRightAxisFromZero(bool fromZero) {
    rightFromZero_ = fromZero;
    // This button is also the way back to a right axis that shows all.
    fixed_[std::size_t(Axis::Right)].reset();
    Refit();
    if (fromZero && VisibleRange(Axis::Right).upper < 0) return std::string("Axis Minimum Value must be <= Maximum");
    return std::nullopt;
}

bool ViewState::AnySeriesShownOn(Axis axis) const {
    for (std::size_t s = 0; s < kSeriesCount; ++s)
        if (shown_[s] && SeriesAxis(s) == axis) return true;
    return false;
}

bool ViewState::Empty() const {
    return PointCount() == 0;
}

std::size_t ViewState::PointCount() const {
    std::size_t n = 0;
    for (const DatabaseView& view : databases_) n += view.data->size();
    return n;
}

void ViewState::Zoom(double percent) {
    const bool time = zoomDirection_ != ZoomDirection::Vertical;
    const bool values = zoomDirection_ != ZoomDirection::Horizontal;
    // Each axis from the range it shows now.
    const AxisRange left = VisibleRange(Axis::Left), right = VisibleRange(Axis::Right);
    if (time) fixed_[0] = BoundTime(ZoomedRange(VisibleRange(Axis::Time), percent));
    if (values) {
        fixed_[1] = BoundValues(Axis::Left, ZoomedRange(left, percent));
        // A zoom of the right axis while it shows nothing would fix a range
        // picked blind, in which its series, once shown, need not appear.
        if (AnySeriesShownOn(Axis::Right)) fixed_[2] = BoundValues(Axis::Right, ZoomedRange(right, percent));
    }
    Refit();
}

void ViewState::ZoomTo(AxisRange time, AxisRange left, AxisRange right) {
    if (zoomDirection_ != ZoomDirection::Vertical) fixed_[0] = BoundTime(time);
    if (zoomDirection_ != ZoomDirection::Horizontal) {
        fixed_[1] = BoundValues(Axis::Left, left);
        if (AnySeriesShownOn(Axis::Right)) fixed_[2] = BoundValues(Axis::Right, right);
    }
    Refit();
}

void ViewState::SetVisibleRange(Axis axis, AxisRange range) {
    fixed_[std::size_t(axis)] = axis == Axis::Time ? BoundTime(range) : BoundValues(axis, range);
    Refit();
}

void ViewState::ResetZoom() {
    fixed_ = {};
    Refit();
}

AxisRange ViewState::BoundTime(AxisRange range) const {
    range = Ordered(range);
    if (!dataTime_) return range;
    const AxisRange data = *dataTime_;
    if (data.upper - data.lower <= kNarrowestTime) return VisibleRange(Axis::Time);
    range.lower = std::clamp(range.lower, data.lower, data.upper);
    range.upper = std::clamp(range.upper, data.lower, data.upper);
    if (range.upper - range.lower < kNarrowestTime) {
        const double centre = std::clamp((range.lower + range.upper) / 2, data.lower + kNarrowestTime / 2,
                                         data.upper - kNarrowestTime / 2);
        range = {centre - kNarrowestTime / 2, centre + kNarrowestTime / 2};
    }
    // A window that falls between the samples (a gap in collection, days
    // apart) would show nothing: it moves to the nearest sample.
    if (!HasPointIn(range)) {
        const double centre = (range.lower + range.upper) / 2;
        const double shift = NearestTime(centre) - centre;
        range = {range.lower + shift, range.upper + shift};
        const double over = std::max(0.0, range.upper - data.upper) - std::max(0.0, data.lower - range.lower);
        range = {range.lower - over, range.upper - over};
    }
    return range;
}

bool ViewState::HasPointIn(AxisRange time) const {
    for (const DatabaseView& view : databases_) {
        const auto& x = view.data->x;
        if (view.sorted) {
            const auto it = std::lower_bound(x.begin(), x.end(), time.lower - 1e-9);
            if (it != x.end() && *it <= time.upper + 1e-9) return true;
        } else if (std::any_of(x.begin(), x.end(), [&](double t) { return t >= time.lower && t <= time.upper; })) {
            return true;
        }
    }
    return false;
}

double ViewState::NearestTime(double time) const {
    double best = time, distance = -1;
    for (const DatabaseView& view : databases_)
        for (double t : view.data->x)
            if (distance < 0 || std::abs(t - time) < distance) {
                best = t;
                distance = std::abs(t - time);
            }
    return best;
}

AxisRange ViewState::BoundValues(Axis axis, AxisRange range) const {
    range = Ordered(range);
    // Up to one span of the values beyond them, and never narrower than one.
    const AxisRange all = FitValuesOver(axis, AxisRange{-1e300, 1e300});
    const double span = std::max(all.upper - all.lower, kNarrowestValues);
    range.lower = std::clamp(range.lower, all.lower - span, all.upper + span);
    range.upper = std::clamp(range.upper, all.lower - span, all.upper + span);
    if (range.upper - range.lower < kNarrowestValues) {
        const double centre = (range.lower + range.upper) / 2;
        range = {centre - kNarrowestValues / 2, centre + kNarrowestValues / 2};
    }
    return range;
}

AxisRange ViewState::FitValues(Axis axis) const {
    AxisRange range = FitValuesOver(axis, VisibleRange(Axis::Time));
    if (axis == Axis::Right && rightFromZero_ && range.upper >= 0) range.lower = 0;
    return range;
}

AxisRange ViewState::FitValuesOver(Axis axis, AxisRange time) const {
    // The shown series of the axis; with none shown, all of them, so that
    // the axis and its lines keep meaning while the other curves show.
    std::vector<std::size_t> series;
    for (std::size_t s = 0; s < kSeriesCount; ++s)
        if (shown_[s] && SeriesAxis(s) == axis) series.push_back(s);
    if (series.empty())
        for (std::size_t s = 0; s < kSeriesCount; ++s)
            if (SeriesAxis(s) == axis) series.push_back(s);
    bool found = false;
    std::int64_t lowest = 0, highest = 0;
    for (const DatabaseView& view : databases_) {
        const auto [first, end] = PointsAround(view, time);
        const auto& x = view.data->x;
        for (std::size_t s : series) {
            const auto& y = view.data->y[s];
            std::int64_t low = 0, high = 0;
            if (view.sorted) {
                if (!view.extent_.Range(*view.data, s, first, end, low, high)) continue;
                lowest = found ? std::min(lowest, low) : low;
                highest = found ? std::max(highest, high) : high;
                found = true;
                continue;
            }
            for (std::size_t i = first; i < end; ++i) {
                if (!view.sorted && (x[i] < time.lower || x[i] > time.upper)) continue;
                if (!found) {
                    lowest = highest = y[i];
                    found = true;
                } else {
                    lowest = std::min(lowest, y[i]);
                    highest = std::max(highest, y[i]);
                }
            }
        }
    }
    if (!found) return {0, 1};
    AxisRange range{double(lowest), double(highest)};
    // A single value still needs a span to be drawn.
    if (range.lower == range.upper) range = {range.lower - 1, range.upper + 1};
    return range;
}

void ViewState::Refit() {
    dataTime_.reset();
    for (const DatabaseView& view : databases_) {
        const ChartData& d = *view.data;
        if (d.empty()) continue;
        const auto [first, last] = view.sorted ? std::pair(d.x[0], d.x[d.size() - 1])
                                               : std::pair(*std::min_element(d.x.begin(), d.x.end()),
                                                           *std::max_element(d.x.begin(), d.x.end()));
        dataTime_ = dataTime_ ? AxisRange{std::min(dataTime_->lower, first), std::max(dataTime_->upper, last)}
                              : AxisRange{first, last};
    }
    if (!dataTime_) {
        fixed_ = {};
        visible_ = {AxisRange{0, 1}, AxisRange{0, 1}, AxisRange{0, 1}};
        return;
    }
    AxisRange time = *dataTime_;
    // A single time still needs a span to be drawn.
    if (time.upper - time.lower < kNarrowestTime) time = {time.lower - kOneMinute, time.upper + kOneMinute};
    visible_[0] = time;
    // A zoom made on other data that misses this data altogether is dropped.
    if (fixed_[0] && (fixed_[0]->upper < time.lower || fixed_[0]->lower > time.upper)) fixed_[0].reset();
    if (fixed_[0]) {
        // The bounds of new data apply to a zoom made on the old.
        fixed_[0] = BoundTime(*fixed_[0]);
        if (*fixed_[0] == time) fixed_[0].reset();
        else visible_[0] = *fixed_[0];
    }
    for (Axis axis : {Axis::Left, Axis::Right}) {
        auto& fixed = fixed_[std::size_t(axis)];
        visible_[std::size_t(axis)] = fixed ? *fixed : FitValues(axis);
    }
    // No control may leave a chart that shows nothing: a value zoom that
    // holds no point of what is now shown gives way, then a time zoom.
    if (!ShowsAnyPoint() && (fixed_[1] || fixed_[2])) {
        fixed_[1].reset();
        fixed_[2].reset();
        Refit();
    } else if (!ShowsAnyPoint() && fixed_[0]) {
        fixed_[0].reset();
        Refit();
    }
}

bool ViewState::ShowsAnyPoint() const {
    bool anyShown = false;
    for (const DatabaseView& view : databases_) {
        const AxisRange time = VisibleRange(Axis::Time);
        const auto [first, end] = PointsAround(view, time);
        const auto& x = view.data->x;
        for (std::size_t s = 0; s < kSeriesCount; ++s) {
            if (!shown_[s]) continue;
            anyShown = true;
            const AxisRange values = VisibleRange(SeriesAxis(s));
            const auto& y = view.data->y[s];
            for (std::size_t i = first; i < end; ++i)
                if (x[i] >= time.lower - 1e-9 && x[i] <= time.upper + 1e-9 && double(y[i]) >= values.lower &&
                    double(y[i]) <= values.upper)
                    return true;
        }
    }
    // With every curve switched off there is nothing a zoom could spoil.
    return !anyShown;
}

void ViewState::PlaceTimeLines() {
    if (!dataTime_) return;
    lines_[kStartTime] = VisibleRange(Axis::Time).lower;
    lines_[kEndTime] = VisibleRange(Axis::Time).upper;
}

void ViewState::PlaceTransactionLines() {
    if (!dataTime_) return;
    lines_[kTranLow] = VisibleRange(Axis::Left).lower;
    lines_[kTranHigh] = VisibleRange(Axis::Left).upper;
}

void ViewState::SetRangeLine(RangeLineId line, double value) {
    const Axis axis = line == kStartTime || line == kEndTime ? Axis::Time : Axis::Left;
    lines_[line] = ClampToRange(value, VisibleRange(axis));
}

void ViewState::SetCursorOn(bool on) {
    cursorOn_ = on;
    cursorTime_.reset(); // read again from the next move
}

void ViewState::MoveCursor(double time) {
    if (cursorOn_) cursorTime_ = time;
}

std::optional<ViewState::CursorPoint> ViewState::Cursor() const {
    if (!cursorOn_ || !cursorTime_) return std::nullopt;
    // It reads what is drawn: "Next" while shown, else the first curve drawn.
    std::optional<std::size_t> series;
    for (std::size_t s : {kNext, kNextDynamic, kRealActive, kOldestActive, kOldestSnapshot, kOldest})
        if (shown_[s]) {
            series = s;
            break;
        }
    if (!series) return std::nullopt;
    const double t = *cursorTime_;
    std::optional<CursorPoint> best;
    double bestDistance = 0;
    for (std::size_t d = 0; d < databases_.size(); ++d) {
        const ChartData& data = *databases_[d].data;
        const auto consider = [&](std::size_t i) {
            const double distance = std::abs(data.x[i] - t);
            if (!best || distance < bestDistance) {
                best = CursorPoint{d, *series, i};
                bestDistance = distance;
            }
        };
        if (data.empty()) continue;
        if (databases_[d].sorted) {
            const std::size_t i = std::size_t(std::lower_bound(data.x.begin(), data.x.end(), t) - data.x.begin());
            if (i < data.size()) consider(i);
            if (i > 0) consider(i - 1);
        } else {
            for (std::size_t i = 0; i < data.size(); ++i) consider(i);
        }
    }
    return best;
}

ReadOuts ViewState::Texts() const {
    ReadOuts texts;
    const bool several = databases_.size() > 1;
    for (const DatabaseView& view : databases_) {
        if (!view.nextMove) continue;
        if (!texts.nextMove.empty()) texts.nextMove += ", ";
        texts.nextMove += (several ? view.source + " " : std::string()) + std::to_string(*view.nextMove);
    }
    if (lines_[kStartTime]) texts.startTime = DateTimeText(*lines_[kStartTime]);
    if (lines_[kEndTime]) texts.endTime = DateTimeText(*lines_[kEndTime]);
    if (lines_[kTranLow]) texts.tranLow = FloorText(*lines_[kTranLow]);
    if (lines_[kTranHigh]) texts.tranHigh = FloorText(*lines_[kTranHigh]);
    if (lines_[kTranLow] && lines_[kTranHigh]) texts.tranDiff = DifferenceText(*lines_[kTranLow], *lines_[kTranHigh]);
    if (const auto cursor = Cursor()) {
        const DatabaseView& view = databases_[cursor->database];
        texts.cursorSeries = std::string(SeriesTitle(cursor->series)) + (several ? " " + view.source : std::string());
        texts.cursorValue = std::to_string(view.data->y[cursor->series][cursor->point]);
        texts.cursorTime = DateTimeText(view.data->x[cursor->point]);
    }
    return texts;
}

} // namespace mirkal::viewer
