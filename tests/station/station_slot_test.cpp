#include "station/station_slot.h"

#include <gtest/gtest.h>

#include "download/download.h"
#include "download/download_keys.h"
#include "protocol/loader_protocol.h"
#include "station/status_words.h"
#include "station/waiting_room.h"
#include "tests/support/fixture_device.h"
#include "tests/support/image_fixture.h"
#include "tests/support/model_device.h"

namespace uartburn::station {
namespace {

using namespace std::chrono_literals;
using testing::FixtureDevice;
using testing::Loader;
using testing::ModelDevice;
using testing::ScriptedPort;
using testing::VirtualEventLoop;

// A 4-block image keeps each flash short on virtual time.
ByteString SmallImage() {
  return testing::ImageOfBlocks(40, 4);
}

sim::ReplyFault Refuse(std::uint8_t opcode, int occurrence, std::uint8_t status) {
  sim::ReplyFault fault;
  fault.opcode = opcode;
  fault.occurrence = occurrence;
  fault.kind = sim::FaultKind::Status;
  fault.status = status;
  return fault;
}

struct Attempt {
  std::string result;
  int board;
  int attempt;
  DownloadStep step;
  bool rejected;  // the board's serial value is given up, not held for another attempt
};

// One slot on a scripted port and virtual time, with what it reported. With `shared`, its
// waits for a line to answer are served as the run's waiting room serves them (rounds on
// shared ticks, "+" straight to the port, handed back once the line speaks, at a wake or at
// the deadline); without, the slot sends "+" round by round on its own.
class SlotTest : public ::testing::Test {
 protected:
  bool SharedWaits() const { return shared; }
  // The waiting room's rounds for this slot, on virtual time.
  LineWaitEnd SharedWait(std::optional<Clock::time_point> deadline) {
    const Clock::time_point from = loop.Now();
    const int resumedAt = resume;
    ++sharedWaits;
    for (;;) {
      if (interrupted || resume != resumedAt) return LineWaitEnd::Woken;
      if (link.LastReceived() > from || !port.IsOpen()) return LineWaitEnd::Spoke;
      if (deadline && loop.Now() >= *deadline) return LineWaitEnd::Deadline;
      const Clock::time_point round = NextRoundAt(loop.Now(), StepSleep);
      loop.PumpUntil(deadline ? std::min(*deadline, round) : round);
      if (loop.Now() < round || link.LastReceived() > from || !port.IsOpen()) continue;
      ++roomSends;
      port.Send({SyncByte});
    }
  }
  StationSlot::Hooks Hooks() {
    StationSlot::Hooks hooks;
    if (SharedWaits()) {
      hooks.waitForLine = [this](std::optional<Clock::time_point> deadline) {
        return SharedWait(deadline);
      };
    }
    hooks.status = [this](const SlotStatus& s) {
      if (states.empty() || states.back() != s.state) states.push_back(s.state);
      texts.push_back(StatusText(s));
      if (onState) onState(s.state);
    };
    hooks.attemptEnded = [this](const StationSlot::AttemptEnd& e) {
      attempts.push_back({e.outcome.ok() ? "ok" : (interrupted ? "stopped" : "failed"), e.board,
                          e.attempt, e.outcome.step, e.rejected});
    };
    hooks.started = [this](int, int) {
      if (onStarted) onStarted();
    };
    hooks.progress = [this](int sent, int, double) {
      if (onBlock) onBlock(sent);
    };
    hooks.findPort = [this]() -> StationSlot::PortWhere {
      if (!portIsBack) return {std::nullopt, ""};
      return {std::string("ttyTEST0"), ""};
    };
    hooks.openFailed = [this](const std::string& reason) { openFailures.push_back(reason); };
    hooks.recordsFailing = [this] { return recordsFailing; };
    hooks.retryRecords = [this] {
      ++retries;
      if (diskBack) recordsFailing.clear();
      return recordsFailing.empty();
    };
    return hooks;
  }
  void StopAt(Clock::duration when) {
    loop.At(Clock::time_point{} + when, [this] { interrupted = true; });
  }
  void ResumeAt(Clock::duration when) {
    loop.At(Clock::time_point{} + when, [this] { ++resume; });
  }
  StationSlot::Counts Run(const ByteString& image) {
    StationSlot slot(link, loop, image, settings, Hooks(), interrupted, resume);
    slot.GoOnFrom(boardsBefore, countsBefore);
    slot.Run("ttyTEST0");
    clean = slot.Clean();
    return slot.Totals();
  }
  bool Saw(SlotState s) const { return std::find(states.begin(), states.end(), s) != states.end(); }
  bool Said(const std::string& part) const {
    for (const std::string& text : texts) {
      if (text.find(part) != std::string::npos) return true;
    }
    return false;
  }

  VirtualEventLoop loop;
  ScriptedPort port{loop};
  SerialLink link{port, loop};
  StationSlot::Settings settings;
  int boardsBefore = 0;  // what the run did on the slot before a Stop and Start
  StationSlot::Counts countsBefore;
  std::atomic<bool> interrupted{false};
  std::atomic<int> resume{0};
  bool portIsBack = true;
  std::string recordsFailing;
  bool diskBack = false;
  int retries = 0;
  bool clean = false;
  std::vector<SlotState> states;
  std::vector<std::string> texts;
  std::vector<Attempt> attempts;
  std::vector<std::string> openFailures;
  std::function<void(SlotState)> onState;
  std::function<void(int)> onBlock;
  int sharedWaits = 0;
  int roomSends = 0;  // "+" sent by the waiting room, not by the slot
  bool shared = false;
  std::function<void()> onStarted;
};

// Every case both ways.
class StationTest : public SlotTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override { shared = GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(OwnRoundsAndSharedWaits, StationTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "SharedWaits" : "OwnRounds";
                         });

TEST_P(StationTest, EachBoardIsFlashedOnceAlsoWhileAFlashedOneTalksInPlace) {
  sim::FixtureConfig fixture;
  fixture.boards = 3;
  fixture.talkFor = 5s;  // far longer than the settle time: the talk must hold the slot off
  fixture.away = 3s;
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
  EXPECT_EQ(counts.passedFirst, 3);
  EXPECT_EQ(counts.failedAttempts, 0);
  EXPECT_TRUE(clean);
  EXPECT_EQ(device.fixture.BoardsFlashed(), 3);
  ASSERT_EQ(attempts.size(), 3u);
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    EXPECT_EQ(attempts[i].board, static_cast<int>(i) + 1);
    EXPECT_EQ(attempts[i].attempt, 1);
  }
  EXPECT_TRUE(Said("ok #3 -- remove the board"));
  const ByteString image = SmallImage();
  EXPECT_TRUE(std::equal(
      image.begin() + uartburn::FirstBlock * uartburn::BlockSize, image.begin() + 16 * 1024,
      device.fixture.Board().Flash().begin() + uartburn::FirstBlock * uartburn::BlockSize));
}

TEST_P(StationTest, AnEmptyFixtureIsWaitedOutInTheSharedWaitNotInTheSlotsOwnRounds) {
  sim::FixtureConfig fixture;
  fixture.boards = 2;
  fixture.away = 20s;  // 20 s of empty fixture between the boards
  FixtureDevice device(loop, port, Loader(), fixture);
  StopAt(60s);
  const StationSlot::Counts counts = Run(SmallImage());
  EXPECT_EQ(counts.passedFirst, 2);
  EXPECT_EQ(device.fixture.BoardsFlashed(), 2);
  if (!SharedWaits()) return;
  const auto plus = std::count(port.sent.begin(), port.sent.end(), ByteString{SyncByte});
  // About 100 rounds a second for the 20 s and the end: the room's, bar a few at each hand-back.
  EXPECT_GT(roomSends, 2000);
  EXPECT_LE(plus - roomSends, 30);
}

TEST_P(StationTest, AStopWhileNoBoardAnswersEndsTheSlotAtOnce) {
  // Nothing ever answers "+".
  StopAt(5s);
  Run(SmallImage());
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), SlotState::Stopped);
  EXPECT_LE(loop.Elapsed(), 5s + StepSleep);
  EXPECT_EQ(sharedWaits > 0, SharedWaits());
}

TEST_P(StationTest, AnAnnouncementReadJustBeforeTheSlotWouldWaitIsLookedAt) {
  // The loader answers "+" at once, so its announcement is read by the round's pump; it says
  // it once and then waits for the start, deaf to further "+".
  ModelDevice device(loop, port, Loader(), Milliseconds{0});
  StopAt(10s);
  Run(SmallImage());
  ASSERT_FALSE(attempts.empty());
  EXPECT_EQ(attempts[0].result, "ok");
}

TEST_P(StationTest, AFlashedBoardThatStaysAndAnswersAgainIsNeverFlashedTwice) {
  // A silent application, or a boot pin held: the loader announces itself to "+" after the
  // flash, every time it is asked.
  ModelDevice device(loop, port, Loader());
  port.responder = [&, answer = port.responder](const ByteString& sent) {
    if (sent == ByteString{SyncByte}) device.model.Reset();  // back in its loader
    answer(sent);
  };
  StopAt(30s);
  const StationSlot::Counts counts = Run(SmallImage());
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(counts.passedFirst, 1);
  // The pass stays on show until the station stops.
  ASSERT_GE(states.size(), 2u);
  EXPECT_EQ(states[states.size() - 2], SlotState::Passed);
  EXPECT_FALSE(Saw(SlotState::Failed));
}

TEST_P(StationTest, ARemovedBoardIsGoneAndTheNextOneIsANewBoard) {
  sim::FixtureConfig fixture;
  fixture.boards = 2;
  fixture.talkFor = 0ms;  // silent once flashed: only the unanswered "+" tells it is gone
  fixture.away = 4s;
  FixtureDevice device(loop, port, Loader(), fixture);
  StopAt(40s);
  const StationSlot::Counts counts = Run(SmallImage());
  EXPECT_EQ(counts.passedFirst, 2);
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[1].board, 2);
  EXPECT_EQ(attempts[1].attempt, 1);
}

// Started again after a Stop, the run goes on: the next board is numbered after the last one
// given, and the counts add to those of before.
TEST_P(StationTest, GoingOnFromAnEarlierPartNumbersTheNextBoardsAfterItAndAddsTheCounts) {
  sim::FixtureConfig fixture;
  fixture.boards = 2;
  fixture.away = 2s;
  FixtureDevice device(loop, port, Loader(), fixture);
  boardsBefore = 3;
  countsBefore.passedFirst = 2;
  countsBefore.stopped = 1;
  StopAt(30s);
  const StationSlot::Counts counts = Run(SmallImage());
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[0].board, 4);
  EXPECT_EQ(attempts[1].board, 5);
  EXPECT_EQ(counts.passedFirst, 4);
  EXPECT_EQ(counts.stopped, 1);
  EXPECT_TRUE(Said("ok #5 -- remove the board"));
}

TEST_P(StationTest, ALoaderThatRejectsTheStartIsAFailedBoardAndPausesTheSlot) {
  ModelDevice device(loop, port, Loader({Refuse(0x02, 0, sim::status::BadKey)}));
  StopAt(30s);
  const StationSlot::Counts counts = Run(SmallImage());
  ASSERT_EQ(attempts.size(), 3u);
  for (const Attempt& a : attempts) {
    EXPECT_EQ(a.result, "failed");
    EXPECT_EQ(a.step, DownloadStep::Start);
    EXPECT_EQ(a.board, 1);
  }
  EXPECT_EQ(attempts[2].attempt, 3);
  EXPECT_TRUE(Said("retrying, attempt 2 of 3"));
  EXPECT_TRUE(Saw(SlotState::Paused));
  EXPECT_TRUE(Said("3 failed attempts"));
  EXPECT_EQ(counts.rejected, 1);
  EXPECT_EQ(counts.failedAttempts, 3);
  EXPECT_FALSE(clean);
}

TEST_P(StationTest, AFailedBoardRetriedInPlaceThenPassingIsAPassAfterARetry) {
  ModelDevice device(loop, port, Loader({Refuse(0x06, 3, 0x01)}));  // one chunk write refused
  StopAt(30s);
  const StationSlot::Counts counts = Run(SmallImage());
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[0].result, "failed");
  EXPECT_EQ(attempts[1].result, "ok");
  EXPECT_EQ(attempts[1].board, 1);
  EXPECT_EQ(attempts[1].attempt, 2);
  EXPECT_EQ(counts.passedRetry, 1);
  EXPECT_EQ(counts.passedFirst, 0);
  EXPECT_EQ(counts.rejected, 0);
  EXPECT_TRUE(clean);  // its last attempt passed: no failure for the run
}

TEST_P(StationTest, AFailedBoardOnANoisyLineIsRetriedNotTakenForGone) {
  ModelDevice device(loop, port, Loader({Refuse(0x06, 3, 0x01)}));
  // After the failure the line garbles every reply for three settle times: something answers,
  // so the board is still there.
  bool noisy = false;
  port.responder = [&, answer = port.responder](const ByteString& sent) {
    if (!noisy) return answer(sent);
    port.ArriveAfter(Milliseconds{1}, ByteString(sent.size(), 0x3F));
  };
  onState = [&](SlotState s) {
    if (s != SlotState::Failed || noisy) return;
    noisy = true;
    loop.After(std::chrono::duration_cast<Milliseconds>(3 * settings.settle),
               [&] { noisy = false; });
  };
  StopAt(40s);
  const StationSlot::Counts counts = Run(SmallImage());
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[1].result, "ok");
  EXPECT_EQ(attempts[1].board, 1);
  EXPECT_EQ(attempts[1].attempt, 2);
  EXPECT_EQ(counts.rejected, 0);
  EXPECT_EQ(counts.passedRetry, 1);
}

TEST_P(StationTest, AFailedBoardTakenAwayIsRejectedAndTheNextOneCountsAfresh) {
  ModelDevice device(loop, port, Loader({Refuse(0x06, 1, 0x01)}));
  // The first attempt fails; the board is taken away at once and another placed 8 s later.
  bool present = true;
  port.responder = [&, answer = port.responder](const ByteString& sent) {
    if (present) answer(sent);
  };
  onState = [&](SlotState s) {
    if (s != SlotState::Failed || !present) return;
    present = false;
    loop.After(8s, [&] { present = true; });
  };
  StopAt(40s);
  const StationSlot::Counts counts = Run(SmallImage());
  EXPECT_EQ(counts.rejected, 1);
  EXPECT_EQ(counts.passedFirst, 1);
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[0].result, "failed");
  EXPECT_EQ(attempts[1].board, 2);
  EXPECT_EQ(attempts[1].attempt, 1);
  EXPECT_FALSE(clean);
}

TEST_P(StationTest, AnAnnouncementWithoutAnAnsweredStartIsNoBoardButIsShownAndPauses) {
  // An application that answers "+" with something announcement-shaped, and nothing else.
  port.responder = [this](const ByteString& sent) {
    if (sent == ByteString{SyncByte}) {
      port.ArriveAfter(1ms, {0x0A, 'h', 'e', 'l', 'l', 'o', ' ', 'a', 'p', 'p', '!'});
    }
  };
  StopAt(40s);
  const StationSlot::Counts counts = Run(SmallImage());
  EXPECT_TRUE(attempts.empty());
  EXPECT_EQ(counts.Passed() + counts.failedAttempts + counts.stopped + counts.rejected, 0);
  EXPECT_FALSE(Saw(SlotState::Flashing));
  EXPECT_TRUE(Said("announces but does not answer the start command, 2 times in a row"));
  EXPECT_TRUE(Saw(SlotState::Paused));
}

TEST_P(StationTest, ABoardThatKeepsFailingPausesTheSlotUntilResumed) {
  ModelDevice device(loop, port, Loader({Refuse(0x06, 0, 0x01)}));
  settings.maxAttempts = 3;
  onState = [this](SlotState s) {
    if (s == SlotState::Paused && resume == 0) {
      loop.After(30s, [this] { ++resume; });  // the operator presses Enter
    }
  };
  StopAt(45s);
  const StationSlot::Counts counts = Run(SmallImage());
  ASSERT_GE(attempts.size(), 4u);
  EXPECT_EQ(attempts[2].attempt, 3);
  EXPECT_EQ(attempts[3].attempt, 1);  // another board after the resume
  EXPECT_EQ(attempts[3].board, 2);
  EXPECT_EQ(counts.Passed(), 0);
  EXPECT_GE(counts.rejected, 1);
  // Nothing was tried while paused: the fourth attempt came only after the resume.
  EXPECT_EQ(counts.failedAttempts, static_cast<int>(attempts.size()));
}

TEST_P(StationTest, InterruptMidDownloadIsRecordedAsStopped) {
  ModelDevice device(loop, port, Loader());
  onBlock = [this](int sent) {
    if (sent == 2) interrupted = true;
  };
  const StationSlot::Counts counts = Run(SmallImage());
  EXPECT_EQ(counts.stopped, 1);
  EXPECT_FALSE(clean);
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].result, "stopped");
  EXPECT_TRUE(attempts[0].rejected);
  EXPECT_EQ(states.back(), SlotState::Stopped);
}

TEST_P(StationTest, AnAdapterThatGoesAwayPausesTheSlotUntilItIsBack) {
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
  EXPECT_TRUE(Saw(SlotState::PortMissing));
  EXPECT_EQ(counts.Passed(), 1);
  ASSERT_EQ(attempts.size(), 1u);
}

TEST_P(StationTest, APortThatCannotBeOpenedIsRecordedOncePerReason) {
  port.Close();
  port.openError = true;
  port.openErrorKind = PortError::Kind::PermissionDenied;
  loop.At(Clock::time_point{} + 5s, [this] { port.openErrorKind = PortError::Kind::HeldByOther; });
  loop.At(Clock::time_point{} + 9s, [this] { port.openError = false; });
  ModelDevice device(loop, port, Loader());
  StopAt(30s);
  StationSlot::Hooks hooks = Hooks();
  hooks.openFailure = [this](const PortError& e, const std::string&) {
    return std::string(e.what()) +
           (port.openErrorKind == PortError::Kind::HeldByOther ? " (held)" : " (denied)");
  };
  const ByteString image = SmallImage();  // the slot keeps a reference
  StationSlot slot(link, loop, image, settings, hooks, interrupted, resume);
  slot.Run("ttyTEST0");
  ASSERT_EQ(openFailures.size(), 2u);  // polled every second, said once per reason
  EXPECT_NE(openFailures[0].find("(denied)"), std::string::npos);
  EXPECT_NE(openFailures[1].find("(held)"), std::string::npos);
  EXPECT_TRUE(Saw(SlotState::PortMissing));
  EXPECT_EQ(slot.Totals().passedFirst, 1);  // flashed once the port opened
}

TEST_P(StationTest, RecordsThatCannotBeSavedHoldTheSlotUntilAResumeSavesThem) {
  ModelDevice device(loop, port, Loader());
  recordsFailing = "No space left on device";
  loop.At(Clock::time_point{} + 5s, [this] { ++resume; });  // still full: stays paused
  loop.At(Clock::time_point{} + 10s, [this] {
    diskBack = true;
    ++resume;
  });
  StopAt(30s);
  const StationSlot::Counts counts = Run(SmallImage());
  EXPECT_TRUE(Saw(SlotState::RecordsFailing));
  EXPECT_EQ(retries, 2);
  ASSERT_EQ(attempts.size(), 1u);  // nothing was flashed before the records could be saved
  EXPECT_EQ(counts.passedFirst, 1);
}

}  // namespace
}  // namespace uartburn::station

namespace uartburn::station {
namespace {

// What holds a slot (a hook that failed, a used-up serial list, the count reached) is asked
// about before every attempt, with what the fixture holds.
// A pause that begins while a passed board is still in place (no serial value left, records or
// the state that cannot be saved): the operator takes the board out and places the next one
// during the pause. That one is flashed after the resume, not taken for the passed one.
// Both ways: whether the pause is the records' or a hold's, with the slot's own rounds and with
// its waits shared.
class PauseOverAPassedBoard : public SlotTest,
                              public ::testing::WithParamInterface<std::tuple<bool, bool>> {
 protected:
  void SetUp() override { shared = std::get<1>(GetParam()); }
};

TEST_P(PauseOverAPassedBoard, TheBoardPlacedDuringThePauseIsFlashedAfterTheResume) {
  const bool records = std::get<0>(GetParam());  // the pause is the records' (else a hold's)
  sim::FixtureConfig fixture;
  fixture.boards = 2;
  fixture.talkFor = 0ms;  // silent once flashed
  fixture.away = 4s;
  FixtureDevice device(loop, port, Loader(), fixture);
  int passedSeen = 0;
  bool paused = false;
  StationSlot::Hooks hooks = Hooks();
  if (!records) {
    hooks.hold = [&](StationSlot::InPlace inPlace) -> std::optional<StationSlot::Hold> {
      if (inPlace != StationSlot::InPlace::Passed || passedSeen++ > 0) return std::nullopt;
      StationSlot::Hold held{{SlotState::Paused, "paused: no serial value left"}};
      held.untilResume = true;
      return held;
    };
  }
  hooks.attemptEnded = [&, record = hooks.attemptEnded](const StationSlot::AttemptEnd& e) {
    record(e);
    if (records && attempts.size() == 1) recordsFailing = "No space left on device";
  };
  onState = [&](SlotState s) {
    if (paused || (s != SlotState::Paused && s != SlotState::RecordsFailing)) return;
    paused = true;
    // The second board is placed 4 s after the first left; the operator resumes at 20 s.
    loop.After(20s, [&] {
      diskBack = true;
      ++resume;
    });
  };
  StopAt(60s);
  const ByteString image = SmallImage();
  StationSlot slot(link, loop, image, settings, hooks, interrupted, resume);
  slot.Run("ttyTEST0");
  EXPECT_TRUE(paused);
  EXPECT_EQ(device.fixture.BoardsFlashed(), 2);
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[1].result, "ok");
  EXPECT_EQ(attempts[1].board, 2);
  EXPECT_EQ(slot.Totals().passedFirst, 2);
}

INSTANTIATE_TEST_SUITE_P(HoldOrRecords, PauseOverAPassedBoard,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

// Two pauses in a row over a passed board (no serial value left, resumed, still none left), the
// board swapped across them. The passed board stays in its loader and answers every "+"; the
// next one is a loader as the simulator has it, deaf to "+" once it has announced itself. Seen
// gone before the next board came, that one is flashed after the resume; where a loader
// answered the look and then went quiet, the slot cannot tell whether it stays and says "take it
// out" until a loader announces itself again. The passed board is never flashed twice.
struct SwapOverPauses {
  const char* name;
  std::optional<Clock::duration> takenOut;  // after the pass
  std::optional<Clock::duration> putIn;
  std::optional<Clock::duration> putInAgain;  // the next board reseated
  bool unsure;                                // the slot says it cannot tell
};
void PrintTo(const SwapOverPauses& c, std::ostream* os) {
  *os << c.name;
}

class TwoPausesOverAPassedBoard
    : public SlotTest,
      public ::testing::WithParamInterface<std::tuple<SwapOverPauses, bool>> {
 protected:
  void SetUp() override { shared = std::get<1>(GetParam()); }
};

TEST_P(TwoPausesOverAPassedBoard, TheNextBoardIsFlashedOnceAndThePassedOneNever) {
  const SwapOverPauses& c = std::get<0>(GetParam());
  ModelDevice device(loop, port, Loader());
  bool present = true;
  bool passedInPlace = false;  // the first board, flashed, still in the fixture
  port.responder = [&, answer = port.responder](const ByteString& sent) {
    if (!present) return;
    if (passedInPlace && sent == ByteString{SyncByte}) device.model.Reset();
    answer(sent);
  };
  int endsOfFirst = 0;
  std::optional<Clock::time_point> passedAt;
  auto after = [&](std::optional<Clock::duration> d, std::function<void()> f) {
    if (d) loop.At(*passedAt + *d, std::move(f));
  };
  onState = [&](SlotState s) {
    if (s != SlotState::Passed || passedAt) return;
    passedAt = loop.Now();
    passedInPlace = true;
    // Resumed 1.5 s after the pass, mid-way through the look for its removal, and paused again
    // at once; resumed for good at 10 s.
    after(1500ms, [&] { ++resume; });
    after(10s, [&] { ++resume; });
    after(c.takenOut, [&] {
      present = false;
      passedInPlace = false;
      endsOfFirst = device.model.EndsSeen();
    });
    after(c.putIn, [&] {
      device.model = sim::LoaderModel(Loader());
      present = true;
    });
    after(c.putInAgain, [&] { device.model = sim::LoaderModel(Loader()); });
  };
  std::vector<Clock::time_point> started;
  onStarted = [&] { started.push_back(loop.Now()); };
  int pausesAsked = 0;
  StationSlot::Hooks hooks = Hooks();
  hooks.hold = [&](StationSlot::InPlace inPlace) -> std::optional<StationSlot::Hold> {
    if (inPlace != StationSlot::InPlace::Passed || pausesAsked == 2) return std::nullopt;
    ++pausesAsked;
    StationSlot::Hold held{{SlotState::Paused, SlotCause::NoSerialLeft, "the list is used up"}};
    held.untilResume = true;
    return held;
  };
  std::vector<SlotCause> causes;  // until the next board is flashed
  hooks.status = [&, tell = hooks.status](const SlotStatus& s) {
    tell(s);
    if (started.size() < 2) causes.push_back(s.cause);
  };
  StopAt(40s);
  const ByteString image = SmallImage();
  StationSlot slot(link, loop, image, settings, hooks, interrupted, resume);
  slot.Run("ttyTEST0");

  ASSERT_TRUE(passedAt);
  EXPECT_EQ(pausesAsked, 2);
  if (c.takenOut) {
    EXPECT_EQ(endsOfFirst, 1);  // the passed board was flashed once
  }
  const bool unsureSaid =
      std::find(causes.begin(), causes.end(), SlotCause::QuietInFixture) != causes.end();
  EXPECT_EQ(unsureSaid, c.unsure);
  if (!c.putIn) {
    EXPECT_EQ(started.size(), 1u);  // the passed board, once
    EXPECT_EQ(attempts.size(), 1u);
    return;
  }
  ASSERT_EQ(started.size(), 2u);
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[1].board, 2);
  EXPECT_EQ(attempts[1].result, "ok");
  EXPECT_EQ(device.model.EndsSeen(), 1);
  EXPECT_GE(started[1], *passedAt + (c.putInAgain ? *c.putInAgain : 10s));
}

const SwapOverPauses kSwaps[] = {
    // Out before the look's first "+" (1 s after the pass), which stays unanswered until 2 s,
    // across the resume at 1.5 s: the fixture was seen empty before the next board came.
    {"SeenEmptyBeforeTheNextCame", 500ms, 2200ms, std::nullopt, false},
    // The next board is in before the fixture was seen empty: it answers the look's "+", then is
    // deaf to it, as the passed board would be back in its loader.
    {"PutInBeforeSeenEmpty", 500ms, 1200ms, 15s, true},
    // The passed board answered the look once and then went quiet: it may be a loader deaf to
    // "+", so the slot says so; the board put in meanwhile announces itself and is flashed.
    {"AnsweredOnceThenTakenOut", 1200ms, 4s, std::nullopt, true},
    {"NeverTakenOut", std::nullopt, std::nullopt, std::nullopt, false},
};

INSTANTIATE_TEST_SUITE_P(
    Swaps, TwoPausesOverAPassedBoard,
    ::testing::Combine(::testing::ValuesIn(kSwaps), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<SwapOverPauses, bool>>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "SharedWaits" : "OwnRounds");
    });

// A station restarted (a clean stop or a kill) with a board it passed still in the fixture, whose
// loader answers "+" again: it is waited out like a passed one, and the next board is flashed.
TEST_P(StationTest, ABoardLeftInTheFixtureOverARestartIsWaitedOutNotFlashedAgain) {
  ModelDevice device(loop, port, Loader());
  bool present = true;  // the board left over; taken out at 10 s, the next placed at 15 s
  port.responder = [&, answer = port.responder](const ByteString& sent) {
    if (!present) return;
    if (sent == ByteString{SyncByte}) device.model.Reset();  // back in its loader each time
    answer(sent);
  };
  loop.At(Clock::time_point{} + 10s, [&] { present = false; });
  loop.At(Clock::time_point{} + 15s, [&] {
    device.model.Reset();
    present = true;
  });
  int flashedBefore15s = 0;
  onStarted = [&] {
    if (loop.Now() < Clock::time_point{} + 15s) ++flashedBefore15s;
  };
  settings.boardMayBeLeft = true;
  StopAt(40s);
  const StationSlot::Counts counts = Run(SmallImage());
  EXPECT_EQ(flashedBefore15s, 0);
  EXPECT_TRUE(Said("a board was in the fixture at the start: take it out"));
  ASSERT_GE(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].board, 1);
  EXPECT_EQ(attempts[0].result, "ok");
  EXPECT_EQ(counts.passedFirst, 1);  // the new board; the one left over is never counted
}

// The loader as the simulator has it: once it has announced itself it ignores "+" until a
// command comes. At a restart a board (left, or put in while the station was stopped) answers
// the first "+" and then stays silent: that silence proves nothing, so the slot flashes nothing
// and keeps saying "take it out" until a loader announces itself again, from a board put in.
class BoardFoundAtTheStart : public StationTest {
 protected:
  // The board in place at the start is taken out at `takenOut` and a board put in at `putIn`.
  void Run(std::optional<Clock::duration> takenOut, std::optional<Clock::duration> putIn) {
    ModelDevice device(loop, port, Loader());
    bool present = true;
    port.responder = [&, answer = port.responder](const ByteString& sent) {
      if (present) answer(sent);
    };
    if (takenOut) loop.At(Clock::time_point{} + *takenOut, [&] { present = false; });
    if (putIn) {
      loop.At(Clock::time_point{} + *putIn, [&] {
        device.model = sim::LoaderModel(Loader());
        present = true;
      });
    }
    onStarted = [&] { started.push_back(loop.Now()); };
    settings.boardMayBeLeft = true;
    StopAt(40s);
    SlotTest::Run(SmallImage());
    endsSeen = device.model.EndsSeen();
    const auto left = std::find(texts.begin(), texts.end(),
                                "a board was in the fixture at the start: take it out, then place "
                                "the next one");
    ASSERT_NE(left, texts.end());
    const auto flashing = std::find(left, texts.end(), "flashing board #1, attempt 1 of 3");
    // Between the two, never a plain wait: the operator is told to act.
    EXPECT_EQ(std::find(left, flashing, "waiting for a board"), flashing);
  }
  std::vector<Clock::time_point> started;
  int endsSeen = 0;
};

INSTANTIATE_TEST_SUITE_P(OwnRoundsAndSharedWaits, BoardFoundAtTheStart, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "SharedWaits" : "OwnRounds";
                         });

TEST_P(BoardFoundAtTheStart, ThatStaysIsNeverFlashedAndNamedThroughout) {
  Run(std::nullopt, std::nullopt);
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(endsSeen, 0);
  EXPECT_EQ(texts.back(), "stopped");
}

TEST_P(BoardFoundAtTheStart, IsNamedUntilABoardIsPutInAgainAndOnlyThatIsFlashed) {
  Run(10s, 12s);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_GE(started[0], Clock::time_point{} + 12s);
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].result, "ok");
  EXPECT_EQ(endsSeen, 1);
}

// A board's serial value is taken once its loader took the start: a fixture that stays empty
// spends none, and one that cannot be had pauses the slot without failing the board.
TEST_P(StationTest, TheBoardsValueIsTakenWhenItsLoaderTookTheStartAndItsLackPausesTheSlot) {
  ModelDevice device(loop, port, Loader());
  bool placed = false;
  port.responder = [&, answer = port.responder](const ByteString& sent) {
    if (placed) answer(sent);
  };
  loop.At(Clock::time_point{} + 8s, [&] { placed = true; });
  std::vector<std::pair<Clock::time_point, int>> takes;
  StationSlot::Hooks hooks = Hooks();
  hooks.takeForBoard = [&](int board) -> std::string {
    takes.emplace_back(loop.Now(), board);
    return takes.size() == 1 ? "no serial value left: the list is used up" : "";
  };
  onState = [&](SlotState s) {
    if (s == SlotState::Paused && resume == 0) loop.After(5s, [this] { ++resume; });
  };
  StopAt(40s);
  const ByteString image = SmallImage();
  StationSlot slot(link, loop, image, settings, hooks, interrupted, resume);
  slot.Run("ttyTEST0");
  ASSERT_EQ(takes.size(), 2u);
  EXPECT_GE(takes[0].first, Clock::time_point{} + 8s);  // nothing while the fixture was empty
  EXPECT_EQ(takes[0].second, 1);
  EXPECT_EQ(takes[1].second, 1);  // the same board after the resume
  EXPECT_TRUE(Said("paused: no serial value left: the list is used up"));
  ASSERT_EQ(attempts.size(), 1u);  // the pause was no attempt of the board's
  EXPECT_EQ(attempts[0].result, "ok");
  EXPECT_EQ(attempts[0].attempt, 1);
  EXPECT_EQ(slot.Totals().passedFirst, 1);
}

TEST_P(StationTest, AnEmptyFixtureAtARestartTakesTheNextBoardAsNew) {
  sim::FixtureConfig fixture;
  fixture.boards = 1;
  FixtureDevice device(loop, port, Loader(), fixture);
  bool placed = false;  // nothing in the fixture for the first 5 s
  port.responder = [&, answer = port.responder](const ByteString& sent) {
    if (placed) answer(sent);
  };
  loop.At(Clock::time_point{} + 5s, [&] { placed = true; });
  settings.boardMayBeLeft = true;
  StopAt(30s);
  const StationSlot::Counts counts = Run(SmallImage());
  EXPECT_EQ(counts.passedFirst, 1);
  EXPECT_FALSE(Said("a board was in the fixture at the start"));
}

TEST_P(StationTest, AHeldSlotKeepsItsFailedBoardAcrossTheResumeAndEndsWhenItsShareIsDone) {
  ModelDevice device(loop, port, Loader({Refuse(0x06, 1, 0x01)}));  // the first attempt fails
  std::vector<StationSlot::InPlace> asked;
  std::vector<StationSlot::BoardEnd> ended;
  int resumed = 0;
  StationSlot::Hooks hooks = Hooks();
  hooks.hold = [&](StationSlot::InPlace inPlace) -> std::optional<StationSlot::Hold> {
    asked.push_back(inPlace);
    if (inPlace == StationSlot::InPlace::Passed) {
      StationSlot::Hold done;
      done.ends = true;
      return done;
    }
    if (inPlace == StationSlot::InPlace::Failed && resumed == 0) {
      StationSlot::Hold paused{{SlotState::Paused, SlotCause::HookFailed}};
      paused.untilResume = true;
      return paused;
    }
    return std::nullopt;
  };
  hooks.resumed = [&] { ++resumed; };
  hooks.boardEnded = [&](StationSlot::BoardEnd end) { ended.push_back(end); };
  onState = [this](SlotState s) {
    if (s == SlotState::Paused) loop.After(30s, [this] { ++resume; });
  };
  StopAt(600s);                           // a safety net: the slot ends by itself long before
  const ByteString image = SmallImage();  // the slot keeps a reference
  StationSlot slot(link, loop, image, settings, hooks, interrupted, resume);
  slot.Run("ttyTEST0");

  EXPECT_LT(loop.Now(), Clock::time_point{} + 600s);
  EXPECT_EQ(resumed, 1);
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[1].board, 1);  // the same board, not a new one
  EXPECT_EQ(attempts[1].attempt, 2);
  EXPECT_EQ(slot.Totals().passedRetry, 1);
  EXPECT_EQ(ended, std::vector<StationSlot::BoardEnd>{StationSlot::BoardEnd::Passed});
  EXPECT_EQ(asked.front(), StationSlot::InPlace::None);
  EXPECT_EQ(asked.back(), StationSlot::InPlace::Passed);
  EXPECT_TRUE(Said("paused: the result hook failed"));
  EXPECT_EQ(texts.back(), "done");
}

}  // namespace
}  // namespace uartburn::station

namespace uartburn::station {
namespace {

// Only a board's last allowed attempt gives it up; every earlier failure keeps it (and its
// serial value) for the next attempt.
class AttemptLimitTest : public SlotTest, public ::testing::WithParamInterface<int> {};

TEST_P(AttemptLimitTest, OnlyTheLastAllowedFailedAttemptRejectsTheBoard) {
  settings.maxAttempts = GetParam();
  ModelDevice device(loop, port, Loader({Refuse(0x02, 0, sim::status::BadKey)}));
  StopAt(30s);
  const StationSlot::Counts counts = Run(SmallImage());
  ASSERT_EQ(attempts.size(), static_cast<std::size_t>(GetParam()));
  for (const Attempt& a : attempts) {
    EXPECT_EQ(a.result, "failed");
    EXPECT_EQ(a.rejected, a.attempt == GetParam()) << "attempt " << a.attempt;
  }
  EXPECT_EQ(counts.rejected, 1);
  EXPECT_TRUE(Saw(SlotState::Paused));
}

INSTANTIATE_TEST_SUITE_P(Limits, AttemptLimitTest, ::testing::Values(1, 2, 3));

// Announcements without an answered start pause the slot only when they come in a row: a board
// that starts between them begins the count again.
TEST_P(StationTest, AStartedBoardBetweenStrayAnnouncementsBeginsTheirCountAgain) {
  ModelDevice device(loop, port, Loader());
  enum class Line { Stray, Board, Away } line = Line::Stray;
  int strays = 0;  // start commands sent to a line that only announces
  port.responder = [&, answer = port.responder](const ByteString& sent) {
    if (line == Line::Board) return answer(sent);
    if (line == Line::Away) return;
    if (sent == ByteString{SyncByte}) {
      port.ArriveAfter(1ms, {0x0A, 'h', 'e', 'l', 'l', 'o', ' ', 'a', 'p', 'p', '!'});
      return;
    }
    // One short of the limit each time: a board is placed, then the strays begin again.
    if (++strays % (settings.maxAttempts - 1) == 0) {
      line = strays == settings.maxAttempts - 1 ? Line::Board : Line::Away;
    }
  };
  onState = [&](SlotState s) {
    if (s != SlotState::Passed) return;
    line = Line::Away;  // taken away once flashed; the strays begin again 5 s later
    loop.After(5s, [&] { line = Line::Stray; });
  };
  StopAt(60s);
  const StationSlot::Counts counts = Run(SmallImage());
  EXPECT_EQ(counts.passedFirst, 1);
  EXPECT_EQ(strays, 2 * (settings.maxAttempts - 1));
  EXPECT_FALSE(Saw(SlotState::Paused));
}

}  // namespace
}  // namespace uartburn::station

namespace uartburn::station {
namespace {

// The 4-block image leaves 110 empty blocks behind its last: a tile at 100 % must not wait
// through them before the board is done.
TEST_P(StationTest, EveryBlockSentIsWithinMomentsOfTheBoardsEnd) {
  ModelDevice device(loop, port, Loader());
  Clock::time_point allSentAt{};
  Clock::time_point passedAt{};
  onBlock = [&](int sent) {
    if (sent == 4) allSentAt = loop.Now();
  };
  onState = [&](SlotState s) {
    if (s == SlotState::Passed && passedAt == Clock::time_point{}) passedAt = loop.Now();
  };
  StopAt(20s);
  Run(SmallImage());
  ASSERT_NE(allSentAt, Clock::time_point{});
  ASSERT_NE(passedAt, Clock::time_point{});
  EXPECT_LT(passedAt - allSentAt, 100ms);
}

}  // namespace
}  // namespace uartburn::station
