/*
 * Checks the search for a loader announcement in received bytes, first the whole-text form on
 * fixed cases, then the incremental one against it on random growing buffers. The whole-text
 * answer serves as the oracle, so the cases in the first test carry the second.
 */
#include "download/announcement_search.h"

#include "tests/support/announcement_oracle.h"

#include <gtest/gtest.h>

#include <random>

#include "protocol/frame_codec.h"
#include "tests/support/bytes.h"

namespace uartburn {
namespace {

using testing::HoldsAnnouncement;

using testing::Bytes;

ByteString WithTail(ByteString head, std::size_t extra) {
  for (std::size_t i = 0; i < extra; ++i) head.push_back(0x55);
  return head;
}

TEST(HoldsAnnouncement, Cases) {
  struct Case {
    const char* what;
    ByteString rx;
    bool found;
  };
  // The cases fit a search of the hex text for 0A with at least 22 characters from there on. In 30
  // A1 the match starts at character 1, so 12 bytes (24 characters) are enough and 11 bytes (22)
  // are not.
  const Case cases[] = {
      {"11-byte frame with length byte 0A", MakeFrame(ByteString(8, 0x11)), true},
      {"straddling 30 A1 with 10 more", WithTail(Bytes({0x30, 0xA1}), 10), true},
      {"straddling 30 A1 with 9 more", WithTail(Bytes({0x30, 0xA1}), 9), false},
      {"0A too near the end", WithTail(ByteString(6, 0x55), 0), false},
      {"ten bytes only", WithTail(Bytes({0x0A}), 9), false},
      {"no 0A at all", ByteString(40, 0x55), false},
      {"0A in the second byte, 10 behind", WithTail(Bytes({0x55, 0x0A}), 10), true},
      {"0A in the second byte, 9 behind", WithTail(Bytes({0x55, 0x0A}), 9), false},
  };
  for (const Case& c : cases) EXPECT_EQ(HoldsAnnouncement(c.rx), c.found) << c.what;
}

// The incremental search gives the whole-text answer at every step of a growing buffer, also
// when the receive handler drops leading zeros between steps.
TEST(AnnouncementSearch, AgreesWithWholeTextSearch) {
  // The fixed seed gives the same buffers on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int run = 0; run < 2000; ++run) {
    AnnouncementSearch search;
    ByteString rx;
    std::uint64_t dropped = 0;
    for (int step = 0; step < 12; ++step) {
      const int add = static_cast<int>(random() % 4);
      for (int i = 0; i < add; ++i) {
        // Few distinct values so that 0A, straddles and zeros are common.
        static const std::uint8_t values[] = {0x00, 0x0A, 0x30, 0xA1, 0x50, 0x55};
        rx.push_back(values[random() % 6]);
      }
      // At most one zero goes per step, and dropped is the running total since the search began,
      // not this step's count.
      if (!rx.empty() && rx.front() == 0x00) {
        rx.erase(rx.begin());
        ++dropped;
      }
      const bool expected = HoldsAnnouncement(rx);
      ASSERT_EQ(search.Found(rx, dropped), expected) << ToHexText(rx);
      // A run ends at its first hit; answers after a hit are not compared.
      if (expected) break;
    }
  }
}

}  // namespace
}  // namespace uartburn
