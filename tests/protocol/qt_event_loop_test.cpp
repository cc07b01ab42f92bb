/*
 * Checks the arithmetic that lets sleeps of equal length end together on shared ticks, and the
 * real sleeps of QtEventLoop. SharedTickAfter is given made-up times, so its cases are exact; the
 * sleep tests run on the real clock and assert only a lower bound, because a busy machine may wake
 * them late.
 */
#include "protocol/qt_event_loop.h"

#include <gtest/gtest.h>

namespace uartburn {
namespace {

using namespace std::chrono_literals;

TEST(SharedTickAfter, EndsOnATickOnlyWhenOneIsAtMostTheSlackEarly) {
  // This is 10 s, a multiple of 25 ms as well, so the 25 ms case has its next tick at 401 * 25 ms
  // = 10.025 s, half a millisecond before the 10.0255 s asked for.
  const Clock::time_point tick = Clock::time_point(1000 * 10ms);  // a multiple of 10 ms
  struct Case {
    const char* what;
    Clock::time_point now;
    Milliseconds duration;
    Clock::time_point end;
  };
  const Case cases[] = {
      {"on a tick", tick, 10ms, tick + 10ms},
      {"just after a tick: the period is kept", tick + 300us, 10ms, tick + 10ms},
      {"at the slack's edge", tick + 1ms, 10ms, tick + 10ms},
      {"past the slack: as asked", tick + 1500us, 10ms, tick + 11500us},
      {"mid-period: as asked", tick + 5ms, 10ms, tick + 15ms},
      {"another length, its own ticks", tick + 500us, 25ms, Clock::time_point(401 * 25ms)},
      {"no longer than the slack: as asked", tick + 300us, 1ms, tick + 1300us},
  };
  for (const Case& c : cases) {
    const Clock::time_point end = SharedTickAfter(c.now, c.duration);
    EXPECT_EQ(end, c.end) << c.what;
    EXPECT_LE(end, c.now + c.duration) << c.what;
    EXPECT_GE(end, c.now + c.duration - QtEventLoop::SleepSlack) << c.what;
  }
}

TEST(SharedTickAfter, ALoopOfSleepsFallsOntoTheTicksAndKeepsThePeriod) {
  // A round's own work moves a plain loop's phase on until its end meets a tick.
  for (const auto start : {Clock::time_point(3ms), Clock::time_point(7654321us)}) {
    Clock::time_point now = start;
    std::vector<Clock::time_point> ends;
    // Each round shifts the phase by 150 us. Starting 3 ms past a tick, round 47 would end at
    // 10.05 ms, within the slack, and drops onto the tick; later rounds stay there, so 80 leave
    // room to settle.
    for (int round = 0; round < 80; ++round) {
      now += 150us;  // sending "+" and pumping
      now = SharedTickAfter(now, 10ms);
      ends.push_back(now);
    }
    EXPECT_EQ(ends.back().time_since_epoch() % 10ms, Clock::duration::zero());
    EXPECT_EQ(ends[ends.size() - 1] - ends[ends.size() - 2], 10ms);
  }
}

TEST(QtEventLoopSleep, APlainSleepLastsAtLeastItsDuration) {
  QtEventLoop events;
  const Clock::time_point start = Clock::now();
  events.Sleep(5ms);
  EXPECT_GE(Clock::now() - start, 5ms);
}

TEST(QtEventLoopSleep, ABriefSleepIsTakenAndLastsAtLeastItsDuration) {
  QtEventLoop events;
  const Clock::time_point start = Clock::now();
  ASSERT_TRUE(events.SleepBriefly(300us));
  EXPECT_GE(Clock::now() - start, 300us);
}

}  // namespace
}  // namespace uartburn
