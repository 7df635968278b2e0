#include "LiveSelection.h"

#include <filesystem>

#include "ChartDataAppend.h"
#include "LogFileReader.h"
#include "TransactionLogLoader.h"

namespace fs = std::filesystem;

namespace mirkal::viewer {

LiveSelection::Step LiveSelection::Load(const std::vector<std::string>& paths, OffsetMode mode) {
    mode_ = mode;
    reader_.reset();
    chart_->clear();
    Step step;
    if (paths.empty()) {
        samples_->clear();
        last_ = step.outcome = DeriveChartData(samples_, mode_, *chart_);
        return step;
    }
    // One reservation for the days before, the followed one and its growth
    // (the loader keeps a larger capacity than it needs).
    std::size_t bytes = 0;
    for (const std::string& path : paths) {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(path, error);
        if (!error) bytes += static_cast<std::size_t>(size);
    }
    samples_->clear();
    samples_->reserve(EstimatedPoints(bytes) + kAppendHeadroom);
    ReadLogSamples(std::vector<std::string>(paths.begin(), paths.end() - 1), *samples_);
    if (samples_->error) {
        last_ = step.outcome = DeriveChartData(samples_, mode_, *chart_);
        return step;
    }
    reader_.emplace(paths.back());
    return ReadAppended();
}

LiveSelection::Step LiveSelection::Poll() {
    // After a failure the selection stays as it is until the next load.
    if (!reader_ || last_.error) return {0, 0, last_};
    return ReadAppended();
}

LiveSelection::Step LiveSelection::FollowNextDay(const std::string& path) {
    Step step = Poll();
    if (step.outcome.error) return step;
    reader_.emplace(path);
    const Step next = ReadAppended();
    return {step.points + next.points, step.bytesRead + next.bytesRead, next.outcome};
}

LoadOutcome LiveSelection::SetMode(OffsetMode mode) {
    mode_ = mode;
    chart_->clear();
    return last_ = DeriveChartData(samples_, mode_, *chart_);
}

LiveSelection::Step LiveSelection::ReadAppended() {
    Step step;
    LogTailReader::Update update;
    reader_->Read(*samples_, update); // a failure is in samples_->error, which the outcome carries
    step.points = update.points;
    step.bytesRead = update.bytesRead;
    last_ = step.outcome = AppendChartData(samples_, mode_, *chart_);
    return step;
}

} // namespace mirkal::viewer
