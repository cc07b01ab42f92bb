/*
 * Checks on hand-set times that an adapter passes on a full packet of 62 bytes at once and holds
 * anything shorter until its latency timer, started by the first waiting byte, runs out.
 */
#include "sim/adapter_latency.h"

#include <gtest/gtest.h>

namespace uartburn::sim {
namespace {

using namespace std::chrono_literals;

const Clock::time_point T0{};

TEST(AdapterLatency, AShortReplyWaitsForTheTimerAFullPacketGoesAtOnce) {
  struct Case {
    const char* what;
    std::size_t bytes;
    Milliseconds looked;  // when the host looks
    std::size_t got;
  };
  const Case cases[] = {
      {"5-byte reply, before the timer", 5, 15ms, 0},
      {"5-byte reply, at the timer", 5, 16ms, 5},
      {"62 bytes: a full packet", 62, 0ms, 62},
      {"64 bytes: a packet, then the rest on the timer", 64, 0ms, 62},
      {"64 bytes, at the timer", 64, 16ms, 64},
  };
  for (const Case& c : cases) {
    AdapterLatency adapter{16ms};
    // All bytes are pushed at T0, so only the time of the look varies. Of 64 bytes, 62 go at once
    // and 2 wait for 16 ms.
    for (std::size_t i = 0; i < c.bytes; ++i) adapter.Push(static_cast<std::uint8_t>(i), T0);
    EXPECT_EQ(adapter.Take(T0 + c.looked).size(), c.got) << c.what;
  }
}

TEST(AdapterLatency, TheTimerStartsWithTheFirstWaitingByte) {
  AdapterLatency adapter{4ms};
  EXPECT_EQ(adapter.NextDue(), Clock::time_point::max());
  adapter.Push(1, T0);
  adapter.Push(2, T0 + 3ms);
  // The byte at 3 ms doesn't restart the timer. Once the adapter is emptied, the byte at 10 ms
  // starts a new one, due at 14 ms.
  EXPECT_EQ(adapter.NextDue(), T0 + 4ms);
  EXPECT_EQ(adapter.Take(T0 + 4ms), (ByteString{1, 2}));
  adapter.Push(3, T0 + 10ms);
  EXPECT_EQ(adapter.NextDue(), T0 + 14ms);
  EXPECT_TRUE(adapter.Take(T0 + 13ms).empty());
  EXPECT_EQ(adapter.Take(T0 + 14ms), ByteString{3});
  EXPECT_TRUE(adapter.Empty());
}

}  // namespace
}  // namespace uartburn::sim
