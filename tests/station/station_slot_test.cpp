#include "station/station_slot.h"

#include <gtest/gtest.h>

#include "download/download_keys.h"
#include "protocol/loader_protocol.h"
#include "tests/support/fixture_device.h"
#include "tests/support/image_fixture.h"
#include "tests/support/model_device.h"

namespace uartburn::station {
namespace {

using namespace std::chrono_literals;
using testing::FixtureDevice;
using testing::ModelDevice;
using testing::ScriptedPort;
using testing::VirtualEventLoop;
using State = StationSlot::State;

using testing::Loader;

// A 4-block image keeps each flash short on virtual time.
ByteString SmallImage() {
  ByteString image(uartburn::FlashSize, 0x00);
  const ByteString random = testing::RandomImage(40);
  std::copy(random.begin() + uartburn::FirstBlock * uartburn::BlockSize, random.begin() + 16 * 1024,
            image.begin() + uartburn::FirstBlock * uartburn::BlockSize);
  return image;
}

struct Attempt {
  std::string result;
  int attempt;
};

// One slot on a scripted port and virtual time, with what it reported.
class StationTest : public ::testing::Test {
 protected:
  StationSlot::Hooks Hooks() {
    StationSlot::Hooks hooks;
    hooks.state = [this](State s, const std::string&) {
      if (states.empty() || states.back() != s) states.push_back(s);
      if (onState) onState(s);
    };
    hooks.attemptEnded = [this](const DownloadOutcome& o, const std::string&, int attempt, double) {
      attempts.push_back({o.ok() ? "ok" : (interrupted ? "stopped" : "failed"), attempt});
    };
    hooks.progress = [this](int sent, int, double) {
      if (onBlock) onBlock(sent);
    };
    hooks.portBack = [this]() -> std::optional<std::string> {
      if (!portIsBack) return std::nullopt;
      return std::string("ttyTEST0");
    };
    return hooks;
  }
  void StopAt(Clock::duration when) {
    loop.At(Clock::time_point{} + when, [this] { interrupted = true; });
  }
  StationSlot::Counts Run(const ByteString& image) {
    StationSlot slot(link, loop, image, settings, Hooks(), interrupted, resume);
    slot.Run("ttyTEST0");
    return slot.Totals();
  }
  bool Saw(State s) const { return std::find(states.begin(), states.end(), s) != states.end(); }

  VirtualEventLoop loop;
  ScriptedPort port{loop};
  SerialLink link{port, loop};
  StationSlot::Settings settings;
  std::atomic<bool> interrupted{false};
  std::atomic<int> resume{0};
  bool portIsBack = true;
  std::vector<State> states;
  std::vector<Attempt> attempts;
  std::function<void(State)> onState;
  std::function<void(int)> onBlock;
};

TEST_F(StationTest, EachBoardIsFlashedOnceAlsoWhileAFlashedOneTalksInPlace) {
  sim::FixtureConfig fixture;
  fixture.boards = 3;
  fixture.talkFor = 5s;  // far longer than the settle time: the talk must hold the slot off
  fixture.away = 2s;
  FixtureDevice device(loop, port, Loader(), fixture);
  // While a flashed board talks, the slot waits and sends nothing.
  int sentWhileTalking = 0;
  port.responder = [&, answer = port.responder](const ByteString& sent) {
    if (device.fixture.CurrentPhase() == sim::BoardFixture::Phase::Talking) ++sentWhileTalking;
    answer(sent);
  };
  StopAt(60s);
  const StationSlot::Counts counts = Run(SmallImage());
  EXPECT_EQ(sentWhileTalking, 0);
  EXPECT_EQ(counts.Passed(), 3);
  EXPECT_EQ(counts.failedAttempts, 0);
  EXPECT_EQ(device.fixture.BoardsFlashed(), 3);
  ASSERT_EQ(attempts.size(), 3u);
  for (const Attempt& a : attempts) EXPECT_EQ(a.attempt, 1);
  const ByteString image = SmallImage();
  EXPECT_TRUE(std::equal(
      image.begin() + uartburn::FirstBlock * uartburn::BlockSize, image.begin() + 16 * 1024,
      device.fixture.Board().Flash().begin() + uartburn::FirstBlock * uartburn::BlockSize));
}

TEST_F(StationTest, AStrayAnnouncementWithoutAStartIsNoBoard) {
  // An application that answers "+" with something announcement-shaped, and nothing else.
  port.responder = [this](const ByteString& sent) {
    if (sent == ByteString{SyncByte}) {
      port.ArriveAfter(1ms, {0x0A, 'h', 'e', 'l', 'l', 'o', ' ', 'a', 'p', 'p', '!'});
    }
  };
  StopAt(20s);
  const StationSlot::Counts counts = Run(SmallImage());
  EXPECT_TRUE(attempts.empty());
  EXPECT_EQ(counts.Passed() + counts.failedAttempts + counts.stopped, 0);
  EXPECT_FALSE(Saw(State::Flashing));
}

TEST_F(StationTest, ABoardThatKeepsFailingPausesTheSlotUntilResumed) {
  // Every chunk write of this board is refused.
  sim::ReplyFault refused;
  refused.opcode = 0x06;
  refused.occurrence = 0;
  refused.kind = sim::FaultKind::Status;
  refused.status = 0x01;
  ModelDevice device(loop, port, Loader({refused}));
  settings.maxAttempts = 3;
  onState = [this](State s) {
    if (s == State::Paused && resume == 0) {
      loop.After(30s, [this] { ++resume; });  // the operator presses Enter
    }
  };
  StopAt(45s);
  const StationSlot::Counts counts = Run(SmallImage());
  ASSERT_GE(attempts.size(), 4u);
  EXPECT_EQ(attempts[0].attempt, 1);
  EXPECT_EQ(attempts[1].attempt, 2);
  EXPECT_EQ(attempts[2].attempt, 3);
  EXPECT_EQ(attempts[3].attempt, 1);  // counted again after the resume
  EXPECT_TRUE(Saw(State::Paused));
  EXPECT_EQ(counts.Passed(), 0);
  // Nothing was tried while paused: the fourth attempt came only after the resume.
  EXPECT_EQ(counts.failedAttempts, static_cast<int>(attempts.size()));
}

TEST_F(StationTest, InterruptMidDownloadIsRecordedAsStopped) {
  ModelDevice device(loop, port, Loader());
  onBlock = [this](int sent) {
    if (sent == 2) interrupted = true;
  };
  const StationSlot::Counts counts = Run(SmallImage());
  EXPECT_EQ(counts.stopped, 1);
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].result, "stopped");
  EXPECT_EQ(states.back(), State::Stopped);
}

TEST_F(StationTest, AnAdapterThatGoesAwayPausesTheSlotUntilItIsBack) {
  sim::FixtureConfig fixture;
  fixture.boards = 1;
  FixtureDevice device(loop, port, Loader(), fixture);
  portIsBack = false;
  // Unplugged while the slot waits for silence; plugged in again 5 s later.
  loop.At(Clock::time_point{} + 500ms, [this] {
    port.HangUp();
    loop.After(5s, [this] { portIsBack = true; });
  });
  StopAt(30s);
  const StationSlot::Counts counts = Run(SmallImage());
  EXPECT_TRUE(Saw(State::PortGone));
  EXPECT_EQ(counts.Passed(), 1);
  ASSERT_EQ(attempts.size(), 1u);
}

}  // namespace
}  // namespace uartburn::station
