// The collector's two logs on a real file system that fills up: every line
// and entry is in its file whole or not at all, and writing goes on once
// space is free again. Mounting a small tmpfs needs root, as CI runs.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/mount.h>

#include "tests/collector/CollectorFakes.h"
#include "tests/collector/SamplerHarness.h"
#include "viewer/core/TransactionLogLoader.h"

using namespace mirkal;
using namespace mirkal::testing;

namespace {

// A 64 KiB tmpfs on a fresh directory, unmounted when it goes.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& path) : path_(path) {
        std::filesystem::create_directories(path_);
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }
    std::string Dir() const { return path_ + "/"; }

    // Takes every free byte; the filler goes with Free.
    void Fill() {
        std::ofstream filler(path_ + "/filler", std::ios::binary | std::ios::app);
        const std::string block(512, 'x');
        while (filler.write(block.data(), block.size()) && filler.flush()) {}
        filler.clear();
        filler.close();
        // The last block may have been cut: keep what fits, byte by byte.
        std::FILE* tail = std::fopen((path_ + "/filler").c_str(), "ab");
        std::setvbuf(tail, nullptr, _IONBF, 0);
        while (std::fputc('x', tail) != EOF) {}
        std::fclose(tail);
    }
    void Free() { std::filesystem::remove(path_ + "/filler"); }

private:
    std::string path_;
    bool mounted_ = false;
    std::string error_;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FullDisk, LinesAndEntriesAreWholeOrAbsentAndWritingGoesOnOnceSpaceIsFree) {
    TempHome base;
    SmallDisk home(base.File("home"));
    SmallDisk data(base.File("data"));
    if (!home.Mounted() || !data.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs (needs root): " << home.Error();

    std::ofstream(home.Dir() + "mirkal.ini", std::ios::binary)
        << "[Common]\r\nDataPath=" + data.Dir() + "\r\nKeepLogOpen=1\r\nMaxErrors=1000\r\n"
           "[DB1]\r\nEnabled=1\r\nServerName=dbhost/3050\r\nDatabaseName=/db/sales.fdb\r\nAccessMethod=1\r\n";
    FakeClock clock;
    FakeTimer timer;
    FedCounterSource source;
    // Long messages fill a page quickly and cross page ends.
    source.repeat.failure = "server says: " + std::string(150, 'm');
    source.repeat.sample = {1000000, 1000001, 1000002, 1000010, 12};
    InlineSamplingRunner runner;
    StampFormat stamps{"%d.%m.%Y", "%H:%M:%S"};
    SamplerHarness service(clock, timer, source, runner, home.Dir(), stamps);
    service.ServiceStart();
    int escaped = 0;
    auto ticks = [&](int count) {
        for (int i = 0; i < count; ++i) {
            clock.At(9 + i / 60 % 10, i % 60);
            try {
                service->TMTimer();
            } catch (const std::exception&) {
                ++escaped; // the error log itself could not be written
            }
        }
    };
    ticks(20);
    data.Fill();
    ticks(150); // a page fills, then lines fail and their entries land
    home.Fill();
    ticks(60); // entries fail too
    EXPECT_GT(escaped, 0) << "the error log never filled up";
    data.Free();
    home.Free();
    ticks(20);
    service.ServiceStop();

    const std::string day = data.Dir() + "dbhost_sales_20120301.tmd";
    const std::string lines = ReadAll(day);
    const std::regex line("\\d\\d:\\d\\d,1000000,1000001,1000002,1000010,12\r\n");
    std::size_t count = 0;
    for (std::size_t at = 0; at < lines.size(); ++count) {
        const auto end = lines.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "a fragment at the end: " << lines.substr(at);
        ASSERT_TRUE(std::regex_match(lines.substr(at, end + 2 - at), line)) << lines.substr(at, end + 2 - at);
        at = end + 2;
    }
    EXPECT_GE(count, 40u);

    viewer::ChartData chart;
    const auto outcome = viewer::LoadChart({day}, viewer::OffsetMode::Relative, chart);
    EXPECT_FALSE(outcome.error) << *outcome.error;
    EXPECT_EQ(chart.size(), count);

    // Each entry: stamp, "server, database", the message, an empty line.
    const std::string entries = ReadAll(home.Dir() + "mirkal.log");
    const std::regex entry("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d(:\\d\\d)?\r\ndbhost/3050, /db/sales\\.fdb\r\n"
                           "(server says: m{150}|Cannot write file \"[^\"]+\"\\. No space left on device)\r\n\r\n");
    std::size_t spaceFailures = 0;
    for (std::size_t at = 0; at < entries.size();) {
        const auto end = entries.find("\r\n\r\n", at);
        ASSERT_NE(end, std::string::npos) << "a fragment at the end: " << entries.substr(at);
        const std::string one = entries.substr(at, end + 4 - at);
        ASSERT_TRUE(std::regex_match(one, entry)) << one;
        spaceFailures += one.find("No space left on device") != std::string::npos;
        at = end + 4;
    }
    EXPECT_GT(spaceFailures, 0u) << "the failed lines are reported";
}

} // namespace
