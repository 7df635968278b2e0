#pragma once
// Test doubles for the collector's seams: a settable clock, a timer that only
// records, and a counter source fed with scripted results.
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "collector/SamplingMetrics.h"
#include "collector/SamplingRunner.h"
#include "collector/ServiceTimer.h"
#include "common/Clock.h"
#include "common/CounterSource.h"

namespace mirkal::testing {

class FakeClock : public Clock {
public:
    LocalDateTime now{2012, 3, 1, 9, 5, 30, 0};
    LocalDateTime Now() const override { return now; }
    void At(int hour, int minute, int second = 0) {
        now.hour = hour;
        now.minute = minute;
        now.second = second;
    }
};

class FakeTimer : public ServiceTimer {
public:
    bool enabled = false;
    int64_t interval = 0;
    int restarts = 0; // countdowns restarted by an interval change
    void SetEnabled(bool e) override { enabled = e; }
    bool Enabled() const override { return enabled; }
    void SetInterval(std::chrono::milliseconds ms) override {
        if (ms.count() != interval) ++restarts;
        interval = ms.count();
    }
    std::chrono::milliseconds Interval() const override { return std::chrono::milliseconds(interval); }
};

// Each call takes the next scripted step; an empty script samples nothing.
// Several databases' samplings may share it: one call at a time.
class FedCounterSource : public CounterSource {
public:
    struct Step {
        TCounterSample sample;
        std::string failure; // reported after the counters when not empty
    };
    std::deque<Step> script;
    Step repeat{{1000, 1001, 1002, 1010, 2}, ""};
    bool repeatWhenEmpty = true;
    int calls = 0;
    int lastMethod = -1;

    void Good(TCounterSample s) { script.push_back({s, ""}); }
    void Bad(const std::string& why, TCounterSample partial = {}) { script.push_back({partial, why}); }

    CounterReading SampleByServicesApi(const ConnectionSettings& c, HolderLookupHook* holder = nullptr) override {
        return Run(0, c, holder);
    }
    CounterReading SampleByDatabaseInfo(const ConnectionSettings& c, HolderLookupHook* holder = nullptr) override {
        return Run(1, c, holder);
    }
    CounterReading SampleByTempTables(const ConnectionSettings& c, HolderLookupHook* = nullptr) override {
        return Run(2, c, nullptr);
    }

    // What a look-up asked by the holder hook finds; its transaction is the asked one.
    HolderLookupResult holderAnswer = NotVisibleAnswer();
    std::vector<int64_t> lookedUp;

private:
    std::mutex mutex_;
    static HolderLookupResult NotVisibleAnswer() {
        HolderLookupResult answer;
        answer.outcome = HolderLookupResult::Outcome::NotVisible;
        return answer;
    }
    CounterReading Run(int method, const ConnectionSettings& c, HolderLookupHook* holder) {
        const std::lock_guard lock(mutex_);
        ++calls;
        lastMethod = method;
        Step step = repeat;
        if (!script.empty()) {
            step = script.front();
            script.pop_front();
        } else if (!repeatWhenEmpty) {
            return {};
        }
        const TCounterSample& s = step.sample;
        if (holder)
            if (const auto transaction = holder->HolderToLookUp(s)) {
                lookedUp.push_back(*transaction);
                HolderLookupResult answer = holderAnswer;
                answer.Transaction = *transaction;
                holder->HolderLookedUp(answer);
            }
        if (!step.failure.empty()) return {Failed{SamplingFailureMessage(c, step.failure)}, s};
        return s;
    }
};

// Keeps every outcome the service publishes.
class RecordingMetrics : public SamplingMetrics {
public:
    std::vector<std::string> monitored; // connection strings
    std::vector<int32_t> intervals;
    std::vector<SamplingReport> outcomes;
    void DatabaseMonitored(const ConnectionSettings& c, int32_t interval) override {
        monitored.push_back(c.ConnectionString());
        intervals.push_back(interval);
    }
    void SamplingEnded(const ConnectionSettings&, const SamplingReport& o) override { outcomes.push_back(o); }
    std::vector<std::string> holders; // "found <database> <transaction> <pid>" or "cleared <database>"
    void SetOldestActiveHolder(const ConnectionSettings& c, int64_t transaction, const TransactionHolder& h) override {
        holders.push_back("found " + c.DatabaseName + " " + std::to_string(transaction) + " " + h.RemotePid);
    }
    void ClearOldestActiveHolder(const ConnectionSettings& c) override { holders.push_back("cleared " + c.DatabaseName); }
};

// Holds each sampling until the test lets it run (Complete), abandons it, or
// the service finishes it at a stop.
class HeldSamplingRunner : public SamplingRunner {
public:
    Work work;
    Done done;
    std::chrono::milliseconds limit{0};
    std::chrono::milliseconds lastGrace{-1};
    bool finishCompletes = true;

    bool Start(Work w, std::chrono::milliseconds l, Done d) override {
        if (work) return false;
        work = std::move(w);
        done = std::move(d);
        limit = l;
        return true;
    }
    bool Running() const override { return static_cast<bool>(work); }
    bool Finish(std::chrono::milliseconds grace) override {
        lastGrace = grace;
        if (work && finishCompletes) Complete();
        return !work;
    }
    void Complete() {
        auto d = std::move(done);
        auto w = std::move(work);
        work = nullptr;
        done = nullptr;
        d(w());
    }
    void Abandon() {
        auto d = std::move(done);
        done = nullptr;
        SamplingOutcome late;
        late.abandoned = true;
        d(late);
    }
};

// A private home directory with mirkal.ini, removed at the end.
class TempHome {
public:
    TempHome() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("mirkal-home-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempHome() { std::filesystem::remove_all(path_); }
    // With the system's separator at its end.
    std::string Dir() const { return (path_ / "").string(); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    void WriteIni(const std::string& text) const { std::ofstream(File("mirkal.ini"), std::ios::binary) << text; }
    std::string Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

private:
    std::filesystem::path path_;
};

} // namespace mirkal::testing
