#include "station/waiting_room.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace uartburn::station {
namespace {

using namespace std::chrono_literals;

// Lines by handle: which have spoken, and how many "+" each was sent.
class FakeWatch : public LineWatch {
 public:
  void SendSync(std::intptr_t handle) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++sent_[handle];
  }
  std::vector<bool> Speaking(const std::vector<std::intptr_t>& handles) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++rounds_;
    std::vector<bool> speaking;
    for (const std::intptr_t h : handles) {
      speaking.push_back(speaking_.count(h) > 0 ||
                         (speaksAtRound_ > 0 && rounds_ >= speaksAtRound_));
    }
    return speaking;
  }
  void Speak(std::intptr_t handle) {
    const std::lock_guard<std::mutex> lock(mutex_);
    speaking_.insert(handle);
  }
  // Every line speaks from this round on.
  void SpeakAtRound(int round) {
    const std::lock_guard<std::mutex> lock(mutex_);
    speaksAtRound_ = round;
  }
  int Sent(std::intptr_t handle) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return sent_[handle];
  }

 private:
  std::mutex mutex_;
  std::set<std::intptr_t> speaking_;
  std::map<std::intptr_t, int> sent_;
  int rounds_ = 0;
  int speaksAtRound_ = 0;
};

TEST(NextRoundAtTest, RoundsFallOnTheNextMultipleOfThePeriod) {
  const struct {
    Clock::duration now;
    Clock::duration next;
  } cases[] = {
      {0ms, 10ms},       {1ms, 10ms}, {9999us, 10ms}, {10ms, 20ms},  // on a tick: the one after it
      {123456us, 130ms},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NextRoundAt(Clock::time_point(c.now), 10ms), Clock::time_point(c.next))
        << std::chrono::duration_cast<std::chrono::microseconds>(c.now).count() << " us";
  }
}

// The rounds by hand: no thread, no clock.
class WaitingRoomTest : public ::testing::Test {
 protected:
  FakeWatch watch;
  WaitingRoom room{watch, 10ms};
  WaitingRoom::Seat a, b, c;
};

TEST_F(WaitingRoomTest, ARoundHandsBackTheSeatsWhoseLineSpokeAndSendsTheOthersPlus) {
  ASSERT_TRUE(room.Sit(a, 1));
  ASSERT_TRUE(room.Sit(b, 2));
  ASSERT_TRUE(room.Sit(c, 3));
  room.Round();
  watch.Speak(2);
  room.Round();
  EXPECT_EQ(watch.Sent(1), 2);
  EXPECT_EQ(watch.Sent(2), 1);  // not sent to once it spoke
  EXPECT_EQ(watch.Sent(3), 2);
  EXPECT_EQ(b.End(), LineWaitEnd::Spoke);
  EXPECT_EQ(room.Block(b, std::nullopt), LineWaitEnd::Spoke);
  EXPECT_FALSE(a.End());
  EXPECT_FALSE(c.End());
  EXPECT_EQ(room.Seated(), 2u);
  // One that never comes back (its thread busy with a record, a hook, a download) keeps no
  // other from its rounds.
  room.Round();
  EXPECT_EQ(watch.Sent(1), 3);
  EXPECT_EQ(watch.Sent(2), 1);
}

TEST_F(WaitingRoomTest, AWakeEndsTheWaitOrTheNextOneOnce) {
  ASSERT_TRUE(room.Sit(a, 1));
  room.Wake(a);
  EXPECT_EQ(room.Block(a, std::nullopt), LineWaitEnd::Woken);
  EXPECT_EQ(room.Seated(), 0u);
  room.Round();
  EXPECT_EQ(watch.Sent(1), 0);
  // Woken before it waits (a stop just before the slot sat down): the wait ends at once, and
  // only that one.
  room.Wake(b);
  EXPECT_FALSE(room.Sit(b, 2));
  EXPECT_EQ(b.End(), LineWaitEnd::Woken);
  EXPECT_TRUE(room.Sit(b, 2));
  EXPECT_FALSE(b.End());
}

TEST_F(WaitingRoomTest, APassedDeadlineEndsTheWaitWithoutASeat) {
  EXPECT_EQ(room.Wait(a, 1, Clock::now() - 1ms), LineWaitEnd::Deadline);
  EXPECT_EQ(room.Seated(), 0u);
  ASSERT_TRUE(room.Sit(b, 2));
  EXPECT_EQ(room.Block(b, Clock::now() + 1ms), LineWaitEnd::Deadline);
  EXPECT_EQ(room.Seated(), 0u);
}

TEST(WaitingRoomThreadTest, AWakeFromAnotherThreadEndsABlockedWait) {
  FakeWatch watch;
  WaitingRoom room(watch, 10ms);  // not started: only the wake can end the wait
  WaitingRoom::Seat seat;
  std::atomic<int> ended{-1};
  std::thread slot([&] { ended = static_cast<int>(room.Wait(seat, 7, std::nullopt)); });
  room.Wake(seat);
  slot.join();
  EXPECT_EQ(ended, static_cast<int>(LineWaitEnd::Woken));
}

TEST(WaitingRoomThreadTest, ItsThreadRunsTheRoundsUntilTheLineSpeaks) {
  FakeWatch watch;
  watch.SpeakAtRound(4);
  WaitingRoom room(watch, 1ms);
  room.Start();
  WaitingRoom::Seat seat;
  EXPECT_EQ(room.Wait(seat, 5, std::nullopt), LineWaitEnd::Spoke);
  EXPECT_EQ(watch.Sent(5), 3);
}

TEST(WaitingRoomThreadTest, ClosingEndsEveryWaitNowAndLaterAsUnserved) {
  FakeWatch watch;
  WaitingRoom room(watch, 10ms);
  room.Start();
  WaitingRoom::Seat seat, later;
  std::atomic<int> ended{-1};
  std::thread slot([&] { ended = static_cast<int>(room.Wait(seat, 1, std::nullopt)); });
  while (room.Seated() == 0) std::this_thread::yield();  // seated, so blocked in the wait
  room.Close();
  slot.join();
  EXPECT_EQ(ended, static_cast<int>(LineWaitEnd::Unserved));
  EXPECT_EQ(room.Wait(later, 2, std::nullopt), LineWaitEnd::Unserved);
}

}  // namespace
}  // namespace uartburn::station
