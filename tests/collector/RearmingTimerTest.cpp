/*
 * Checks that RearmingTimer calls Arm only when its state really changes, and rolls back a setting
 * whose Arm throws. Here Arm records the (Enabled, Interval ms) pair it sees at each call.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "collector/RearmingTimer.h"

using namespace mirkal;
using namespace std::chrono_literals;

namespace {

// Records each arming; fails it while `refuse` is set, as a system timer
// that rejects a setting would.
class RecordingTimer final : public RearmingTimer {
public:
    std::vector<std::pair<bool, int64_t>> armed;
    bool refuse = false;

private:
    void Arm() override {
        if (refuse) throw std::runtime_error("refused");
        armed.emplace_back(Enabled(), Interval().count());
    }
};

TEST(RearmingTimer, ArmsOnRealChangesOnlyAndRollsBackAFailedOne) {
    RecordingTimer timer;
    timer.SetInterval(5000ms);
    // Trace: enabling gives {true,5000}. The repeated enable and the same 5000 ms arm nothing, and
    // 1000 ms gives {true,1000}.
    EXPECT_TRUE(timer.armed.empty()) << "a disabled timer is not armed for a new interval";
    timer.SetEnabled(true);
    timer.SetEnabled(true);
    timer.SetInterval(5000ms);
    timer.SetInterval(1000ms);
    const std::vector<std::pair<bool, int64_t>> expected{{true, 5000}, {true, 1000}};
    EXPECT_EQ(timer.armed, expected);

    timer.refuse = true;
    // A throwing Arm leaves the interval at 1000 and the timer enabled.
    EXPECT_THROW(timer.SetInterval(2000ms), std::runtime_error);
    EXPECT_EQ(timer.Interval(), 1000ms);
    EXPECT_THROW(timer.SetEnabled(false), std::runtime_error);
    EXPECT_TRUE(timer.Enabled());
    timer.refuse = false;
    // Disabling also arms, with the pair {false,1000}.
    timer.SetEnabled(false);
    EXPECT_EQ(timer.armed.back(), std::make_pair(false, int64_t{1000}));
}

} // namespace
