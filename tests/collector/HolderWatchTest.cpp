/*
 * Tests the watch for an oldest active transaction that stands still while the next transaction
 * moves on. OldestActiveEpisode counts such samplings and reports when an episode starts and ends,
 * and OldestActiveStall measures the same condition in seconds. HolderEntryMessage formats the
 * text written for a looked-up holder. The service tests run the whole path through
 * SamplerHarness: fed samples, a lookup of who holds the transaction, an entry in mirkal.log and
 * the journal, and a metric for each found and cleared episode, all without touching the error
 * count.
 */
#include <gtest/gtest.h>

#include <tuple>

#include <string>
#include <vector>

#include "collector/HolderWatch.h"
#include "collector/OldestActiveEpisode.h"
#include "tests/collector/CollectorFakes.h"
#include "tests/collector/SamplerHarness.h"

using namespace mirkal;
using namespace mirkal::testing;

namespace {

// Samples given as (oldest active, next transaction); 0 stands for a counter
// that the sampling did not read. Steps: '.' none, 'S' starts, 'E' ends.
TEST(OldestActiveEpisode, StartsOnceAfterStandingWhileNextMovesAndEndsWhenItMoves) {
    struct Row {
        const char* name;
        // after is the number of samplings with a standing oldest active and a moving next that
        // are needed to start an episode; zero or less never starts one.
        int32_t after;
        std::vector<std::pair<int64_t, int64_t>> samples;
        // steps holds one character per sample, in order.
        const char* steps;
    };
    // In the first row, the first sample only sets the baseline, and samples two to four each move
    // next while oldest stays at 10. The third such sampling reaches after=3, so S appears at the
    // fourth step. In the "restarts" row, the count reaches 2, oldest then moves to 11, and the
    // count starts over at 1.
    const Row rows[] = {
        {"starts at the third moving sampling", 3, {{10, 20}, {10, 21}, {10, 22}, {10, 23}, {10, 24}}, "...S."},
        {"one sampling is enough with 1", 1, {{10, 20}, {10, 21}, {10, 22}}, ".S."},
        {"0 never starts", 0, {{10, 20}, {10, 21}, {10, 22}, {10, 23}}, "...."},
        {"a negative setting never starts", -2, {{10, 20}, {10, 21}, {10, 22}}, "..."},
        {"a moving oldest active never starts", 2, {{10, 20}, {11, 21}, {12, 22}, {13, 23}}, "...."},
        {"an idle database neither counts nor resets", 2, {{10, 20}, {10, 21}, {10, 21}, {10, 21}, {10, 22}}, "....S"},
        {"moving ends the episode; a new one needs the count again", 2,
         {{10, 20}, {10, 21}, {10, 22}, {15, 23}, {15, 24}, {15, 25}, {15, 26}}, "..SE.S."},
        {"moving before the count restarts it", 3, {{10, 20}, {10, 21}, {10, 22}, {11, 23}, {11, 24}, {11, 25}}, "......"},
        {"unread counters change nothing", 2, {{10, 20}, {0, 0}, {10, 21}, {10, 0}, {0, 30}, {10, 22}}, ".....S"},
        {"an episode that ends by an unread sampling does not", 1, {{10, 20}, {10, 21}, {0, 0}, {10, 22}, {12, 23}},
         ".S..E"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh episode is made for every row, so no count carries over between rows.
        OldestActiveEpisode episode(row.after);
        std::string steps;
        for (const auto& [oldestActive, next] : row.samples) {
            // The other counters are fixed at 1, so only oldest active (third slot) and next
            // (fourth slot) vary.
            TCounterSample sample{1, 1, oldestActive, next, 1};
            switch (episode.Observe(sample)) {
            case OldestActiveEpisode::Step::None: steps += '.'; break;
            case OldestActiveEpisode::Step::Starts: steps += 'S'; break;
            case OldestActiveEpisode::Step::Ends: steps += 'E'; break;
            }
        }
        EXPECT_EQ(steps, row.steps);
    }
}

// Samples as (seconds, oldest active, next transaction); the stall after each.
TEST(OldestActiveStall, SecondsSinceTheOldestActiveMovedWhileTheNextMovedOn) {
    struct Row {
        const char* name;
        std::vector<std::tuple<double, int64_t, int64_t>> samples;
        std::vector<double> stalls;
    };
    // In row two, oldest stays at 10 while next climbs, so the stall is the time since the sample
    // at 0: 1200, then 2400. At 3600, oldest moves to 11 and the stall drops to 0. In row four,
    // next pausing at 21 between 60 and 120 still counts on to 120 rather than resetting.
    const Row rows[] = {
        {"moving stays 0", {{0, 10, 20}, {60, 11, 25}, {120, 12, 30}}, {0, 0, 0}},
        {"stuck counts from its last move, at any interval",
         {{0, 10, 20}, {1200, 10, 30}, {2400, 10, 40}, {3600, 11, 50}}, {0, 1200, 2400, 0}},
        {"an idle database is no stall", {{0, 10, 20}, {60, 10, 20}, {120, 10, 20}}, {0, 0, 0}},
        {"a pause in new transactions does not reset it",
         {{0, 10, 20}, {60, 10, 21}, {120, 10, 21}, {180, 10, 22}}, {0, 60, 120, 180}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One stall object per row carries the time of the last move across that row's samples.
        OldestActiveStall stall;
        std::vector<double> stalls;
        for (const auto& [seconds, oldestActive, next] : row.samples)
            stalls.push_back(stall.Observe({1, 1, oldestActive, next, 1}, seconds));
        EXPECT_EQ(stalls, row.stalls);
    }
}

TEST(HolderEntryMessage, NamesTheHolderOrSaysWhyNot) {
    // The third field is the monitoring user that the NotVisible text names.
    const ConnectionSettings db{"dbhost/3050", "/data/sales.fdb", "MONITOR", "pw"};
    HolderEvent event;
    event.sample = {90, 100, 100, 180, 4};
    event.standingSamplings = 3;
    event.result.Transaction = 100;
    // head is the common opening for each outcome that yields text. It is built from
    // result.Transaction, standingSamplings, and the sample's fourth counter (180) as the next
    // transaction.
    const std::string head = "dbhost/3050, /data/sales.fdb\r\nOldest active transaction 100 has not moved for 3 "
                             "samplings while the next transaction moved on to 180.\r\n";
    using Outcome = HolderLookupResult::Outcome;

    event.result.outcome = Outcome::Found;
    // The padded user comes out trimmed, and the empty client becomes "none". Each field gets its
    // own labelled CRLF line, with no line end after the last one.
    event.result.Holder = {"17", "SYSDBA    ", "NONE", "127.0.0.1", "/usr/bin/isql-fb", "4242", "", "2026-12-12 18:20:01.1230"};
    EXPECT_EQ(HolderEntryMessage(db, event),
              head + "Held by attachment 17\r\nUser: SYSDBA\r\nRole: NONE\r\nRemote address: 127.0.0.1\r\n"
                     "Remote process: /usr/bin/isql-fb\r\nRemote pid: 4242\r\nClient: none\r\n"
                     "Transaction started: 2026-12-12 18:20:01.1230");

    // NotVisible keeps the head and blames the missing right on the user from the connection
    // settings.
    event.result.outcome = Outcome::NotVisible;
    const auto notVisible = HolderEntryMessage(db, event);
    ASSERT_TRUE(notVisible);
    EXPECT_EQ(notVisible->rfind(head, 0), 0u);
    EXPECT_NE(notVisible->find("the monitoring user MONITOR lacks the right to see other attachments"),
              std::string::npos);

    event.result.outcome = Outcome::Failed;
    // The failure text follows a fixed lead-in line, with its own CRLFs kept.
    event.result.Failure = "Dynamic SQL Error\r\nColumn unknown";
    EXPECT_EQ(HolderEntryMessage(db, event), head + "Who holds it could not be looked up:\r\nDynamic SQL Error\r\nColumn unknown");

    // Neither an Ended outcome nor a Cleared event yields a message.
    event.result.outcome = Outcome::Ended;
    EXPECT_FALSE(HolderEntryMessage(db, event));
    event.kind = HolderEvent::Kind::Cleared;
    EXPECT_FALSE(HolderEntryMessage(db, event));
}

// Keeps every Notice sent to the journal, in order.
class RecordingJournal : public Journal {
public:
    std::vector<std::string> notices;
    void Notice(const std::string& message) override { notices.push_back(message); }
};

class HolderServiceTest : public ::testing::Test {
protected:
    void Start(const std::string& dbExtra) {
        // MaxErrors=2 is low, so a holder entry counted as an error would soon pause the timer;
        // the first service test checks that neither happens.
        home.WriteIni("[Common]\r\nDataPath=" + home.Dir() + "\r\nMaxErrors=2\r\n[DB1]\r\n" + dbExtra +
                      "Enabled=1\r\nServerName=dbhost\r\nDatabaseName=/data/sales.fdb\r\nPassword=pw\r\n");
        service.SetJournal(&journal);
        service.SetMetrics(&metrics);
        service.ServiceStart();
    }
    // Each pair becomes a good sample whose first counter is five below oldest active and whose
    // second and third counters equal it. This keeps the first counter nonzero, so the line is
    // written, and leaves oldest active and next to drive the watch.
    void Feed(const std::vector<std::pair<int64_t, int64_t>>& samples) {
        for (const auto& [oldestActive, next] : samples)
            source.Good({oldestActive - 5, oldestActive, oldestActive, next, 2});
    }
    void Tick(int times) {
        for (int i = 0; i < times; ++i)
            service->TMTimer();
    }
    // Entries are counted by their fixed opening words, so error entries without them are not
    // counted.
    size_t Entries() const {
        const std::string log = home.Read("mirkal.log");
        size_t count = 0;
        for (size_t at = log.find("Oldest active transaction"); at != std::string::npos;
             at = log.find("Oldest active transaction", at + 1))
            ++count;
        return count;
    }

    TempHome home;
    FakeClock clock;
    FakeTimer timer;
    FedCounterSource source;
    StampFormat stamps{"%d.%m.%Y", "%H:%M:%S"};
    RecordingJournal journal;
    RecordingMetrics metrics;
    InlineSamplingRunner runner;
    SamplerHarness service{clock, timer, source, runner, home.Dir(), stamps};
};

TEST_F(HolderServiceTest, OneEntryPerEpisodeToTheLogAndTheJournalOutsideTheErrorBudget) {
    Start("AccessMethod=1\r\n");
    source.holderAnswer.outcome = HolderLookupResult::Outcome::Found;
    source.holderAnswer.Holder.RemotePid = "4242";
    // Episode 1 starts at the fourth sampling (default 3), lasts, ends; episode 2.
    Feed({{100, 110}, {100, 111}, {100, 112}, {100, 113}, {100, 114}, {100, 115}, {130, 140}, {130, 141},
          {130, 142}, {130, 143}});
    // Episode one ends at (130,140), where oldest moves. Episode two starts at (130,143), the
    // third moving sampling after that, so ten ticks give two starts.
    Tick(10);
    // There is one lookup per episode start, each for that episode's oldest active transaction.
    EXPECT_EQ(source.lookedUp, (std::vector<int64_t>{100, 130}));
    EXPECT_EQ(Entries(), 2u);
    const std::string log = home.Read("mirkal.log");
    // The first entry is stamped without seconds because good samples came before it.
    EXPECT_EQ(log.rfind("01.03.2012 09:05\r\ndbhost, /data/sales.fdb\r\nOldest active transaction 100 ", 0), 0u) << log;
    EXPECT_NE(log.find("Remote pid: 4242\r\n"), std::string::npos);
    // The log ends with the empty line that closes the last entry.
    EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");
    ASSERT_EQ(journal.notices.size(), 2u);
    EXPECT_NE(log.find(journal.notices[0]), std::string::npos) << "the journal gets the entry's text";
    // The metrics record found with the database, transaction and remote pid, and cleared when the
    // episode ends.
    EXPECT_EQ(metrics.holders, (std::vector<std::string>{"found /data/sales.fdb 100 4242", "cleared /data/sales.fdb",
                                                       "found /data/sales.fdb 130 4242"}));
    // Holder entries neither count as errors nor lengthen the interval.
    EXPECT_EQ(service->ErrorCount(), 0);
    EXPECT_EQ(timer.interval, 60000) << "no pause on error";
}

TEST_F(HolderServiceTest, NoLookUpWhenTurnedOffOrForTheTemporaryTables) {
    // HolderLookupAfter=0 turns the watch off, and AccessMethod=2 looks nothing up even with a
    // threshold of 1; in neither case is there a lookup or an entry.
    for (const char* settings : {"AccessMethod=1\r\nHolderLookupAfter=0\r\n", "AccessMethod=2\r\nHolderLookupAfter=1\r\n"}) {
        SCOPED_TRACE(settings);
        Start(settings);
        Feed({{100, 110}, {100, 111}, {100, 112}, {100, 113}, {100, 114}});
        Tick(5);
        EXPECT_TRUE(source.lookedUp.empty());
        EXPECT_FALSE(home.Exists("mirkal.log"));
    }
    // With a threshold of 1, the second sample starts the episode and looks up transaction 100.
    Start("AccessMethod=0\r\nHolderLookupAfter=1\r\n");
    Feed({{100, 110}, {100, 111}});
    Tick(2);
    EXPECT_EQ(source.lookedUp, std::vector<int64_t>{100});
    EXPECT_EQ(Entries(), 1u) << "the Services API method looks up too";
}

} // namespace
