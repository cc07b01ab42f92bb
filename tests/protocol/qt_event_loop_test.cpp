#include "protocol/qt_event_loop.h"

#include <gtest/gtest.h>

namespace uartburn {
namespace {

using namespace std::chrono_literals;

TEST(SharedTickAfter, EndsOnTheNextTickAtMostTheSlackEarly) {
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
      {"past the slack: the tick after", tick + 1500us, 10ms, tick + 20ms},
      {"mid-period", tick + 5ms, 10ms, tick + 20ms},
      {"another length, its own ticks", tick + 2ms, 25ms, Clock::time_point(402 * 25ms)},
      {"no longer than the slack: as asked", tick + 300us, 1ms, tick + 1300us},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SharedTickAfter(c.now, c.duration), c.end) << c.what;
    EXPECT_GE(SharedTickAfter(c.now, c.duration) - c.now, c.duration - QtEventLoop::SleepSlack)
        << c.what;
  }
}

TEST(QtEventLoopSleep, APlainSleepLastsAtLeastItsDuration) {
  QtEventLoop events;
  const Clock::time_point start = Clock::now();
  events.Sleep(5ms);
  EXPECT_GE(Clock::now() - start, 5ms);
}

}  // namespace
}  // namespace uartburn
