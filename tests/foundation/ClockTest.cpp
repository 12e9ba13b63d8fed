/*
 * Checks that delays move a virtual clock by exactly the time asked, and that on either clock only
 * a long delay hands its wait to the installed event pump. PumpRecorder installs a counting pump
 * for its own lifetime, so each test counts only its own calls.
 */
#include <gtest/gtest.h>

#include <memory>

#include "serial/Clock.h"

using namespace korr;

namespace {

class PumpRecorder {
  public:
    PumpRecorder() {
        SetEventPump([this](uint32_t maxMs) {
            ++calls;
            lastMax = maxMs;
            SleepMs(maxMs);
        });
    }
    // Clearing the pump keeps later code from calling a lambda that holds this destroyed object.
    ~PumpRecorder() { SetEventPump(nullptr); }
    int calls = 0;
    uint32_t lastMax = 0;
};

TEST(VirtualClock, AdvancesExactlyAndPumpsFrom170Ms) {
    auto clock = std::make_shared<VirtualClock>();
    ScopedClock scoped(clock);
    PumpRecorder pump;
    uint32_t start = TickMs();
    DelayMs(100);
    EXPECT_EQ(TickMs() - start, 100u);
    EXPECT_EQ(pump.calls, 0) << "short delays do not dispatch window events";
    DelayMs(175);
    EXPECT_EQ(TickMs() - start, 275u);
    EXPECT_EQ(pump.calls, 1);
    EXPECT_EQ(WallTime(), clock->WallTime());
}

TEST(RealClock, LongDelayWaitsThroughThePumpShortOneDoesNot) {
    PumpRecorder pump;
    RealClock clock;
    uint32_t start = clock.TickMs();
    clock.DelayMs(20);
    EXPECT_EQ(pump.calls, 0);
    clock.DelayMs(170);
    EXPECT_GE(pump.calls, 1);
    EXPECT_LE(pump.lastMax, 170u);
    EXPECT_GE(clock.TickMs() - start, 190u);
}

}  // namespace
