#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChartData.h"
#include "LogTailReader.h"

namespace mirkal::viewer {

// The samples and the series of a selection whose last log the collector
// is still writing. That log is read through a LogTailReader from the
// start, so a line being written is never read half; the days before it
// are read whole. What is appended later extends the samples and the
// series at the cost of the new lines. Single-threaded: the window calls
// it from its event loop (LogFollowWatcher's signals) and redraws after.
class LiveSelection {
public:
    struct Step {
        std::size_t points = 0;    // appended by this step
        std::size_t bytesRead = 0; // read from the followed log by this step
        LoadOutcome outcome;       // of the whole selection, as a load gives it
    };

    // Loads `paths` in the list's order and follows the last one.
    Step Load(const std::vector<std::string>& paths, OffsetMode mode);
    // Reads what was appended to the followed log.
    Step Poll();
    // The next day's log of the followed database appeared: reads the old
    // day to its end, adds the new one to the selection and follows it.
    Step FollowNextDay(const std::string& path);
    // Derives the series of another mode from the samples; reads no file.
    LoadOutcome SetMode(OffsetMode mode);

    std::shared_ptr<const ChartData> chart() const { return chart_; }
    std::shared_ptr<const LogSamples> samples() const { return samples_; }
    std::string followed() const { return reader_ ? reader_->path() : std::string(); }
    OffsetMode mode() const { return mode_; }

private:
    Step ReadAppended();

    OffsetMode mode_ = OffsetMode::AutomaticMinimum;
    std::shared_ptr<LogSamples> samples_ = std::make_shared<LogSamples>();
    std::shared_ptr<ChartData> chart_ = std::make_shared<ChartData>();
    std::optional<LogTailReader> reader_;
    LoadOutcome last_;
};

} // namespace mirkal::viewer
