#include "sim/board_fixture.h"

#include <gtest/gtest.h>

#include <set>

#include "protocol/frame_codec.h"
#include "protocol/loader_protocol.h"
#include "sim/board_report.h"

namespace uartburn::sim {
namespace {

using namespace std::chrono_literals;

constexpr std::array<std::uint8_t, 2> Key1{0x12, 0x34};
constexpr std::array<std::uint8_t, 2> Key2{0x56, 0x78};

LoaderConfig Loader() {
  LoaderConfig c;
  c.startKey = Key1;
  c.finishKey = Key2;
  c.initialFlash = ByteString(FlashSize, 0x00);
  return c;
}

// An image with two blocks to write, 12 and 40: 2 + 2 * 10 + 2 frames.
ByteString TwoBlockImage() {
  ByteString image(FlashSize, 0x00);
  for (std::size_t i = 0; i < BlockSize; ++i) {
    image[12 * BlockSize + i] = static_cast<std::uint8_t>(i * 7 + 1);
    image[40 * BlockSize + i] = static_cast<std::uint8_t>(i * 3 + 2);
  }
  return image;
}

// The tool's side on virtual time: one frame or "+" at a time, replies as they come.
class Tool {
 public:
  explicit Tool(BoardFixture& fixture) : fixture_(fixture) {}

  // The replies' bytes, run together; the fixture's own talk is left for Tick.
  ByteString Send(const ByteString& bytes) {
    now += 1ms;
    ByteString got;
    for (const Reply& r : fixture_.Receive(bytes, now))
      got.insert(got.end(), r.bytes.begin(), r.bytes.end());
    return got;
  }
  ByteString Command(const ByteString& payload) { return Send(MakeFrame(payload)); }
  // The whole procedure; false at the first reply that is not the expected one.
  bool Download(const ByteString& image) {
    const ByteString ok = MakeFrame({0x00});
    if (!SendBlocks(image)) return false;
    if (Command({opcode::Finish, Key2[0], Key2[1]}) != ok) return false;
    return Command({opcode::End}) == ok;
  }
  // The procedure up to its finish command.
  bool SendBlocks(const ByteString& image) {
    if (Send({SyncByte}) != LoaderModel::Announcement()) return false;
    const ByteString ok = MakeFrame({0x00});
    if (Command({opcode::Start, Key1[0], Key1[1]}) != ok) return false;
    if (Command({opcode::SecondStart}) != ok) return false;
    for (int b = FirstBlock; b <= LastBlock; ++b) {
      const auto begin = image.begin() + static_cast<std::ptrdiff_t>(b * BlockSize);
      if (std::all_of(begin, begin + BlockSize, [](std::uint8_t v) { return v == 0; })) continue;
      if (Command({opcode::BlockSelect, static_cast<std::uint8_t>(b)}) != ok) return false;
      for (int k = 0; k < ChunksPerBlock; ++k) {
        ByteString chunk{opcode::ChunkWrite, static_cast<std::uint8_t>(k)};
        chunk.insert(chunk.end(), begin + k * ChunkSize, begin + (k + 1) * ChunkSize);
        if (Command(chunk) != ok) return false;
      }
      if (Command({opcode::BlockCheck}).size() != 6) return false;
    }
    return true;
  }
  // Lets the fixture's time run on by `d`, its talk returned.
  ByteString Wait(Clock::duration d) {
    now += d;
    return fixture_.Tick(now);
  }

  Clock::time_point now{};

 private:
  BoardFixture& fixture_;
};

FixtureConfig Fixture(int boards) {
  FixtureConfig f;
  f.boards = boards;
  f.talkFor = 1s;
  f.away = 2s;
  f.expectImage = TwoBlockImage();
  return f;
}

// An image of a few blocks is held when its blocks are in the flash and the rest is erased, as
// a download leaves it; a full image when every block is.
TEST(BoardFixture, AFlashHoldsAnImageOfAnySize) {
  const std::size_t begin = FirstBlock * BlockSize, end = (LastBlock + 1) * BlockSize;
  const ByteString erased(end, 0xFF);
  ByteString shortImage(begin + 3 * BlockSize + 100, 0x00);
  for (std::size_t i = begin; i < shortImage.size(); ++i) shortImage[i] = static_cast<uint8_t>(i);
  ByteString holdingShort = erased;
  std::copy(shortImage.begin() + begin, shortImage.end(), holdingShort.begin() + begin);
  ByteString strayAfter = holdingShort;
  strayAfter[shortImage.size() + 5] = 0x00;
  ByteString fullImage(end, 0x5A);
  const struct {
    const char* what;
    const ByteString& flash;
    const ByteString& image;
    bool holds;
  } cases[] = {
      {"a short image written", holdingShort, shortImage, true},
      {"a short image, a byte past it not erased", strayAfter, shortImage, false},
      {"a short image, nothing written", erased, shortImage, false},
      {"a full image written", fullImage, fullImage, true},
      {"a full image, nothing written", erased, fullImage, false},
  };
  for (const auto& c : cases) EXPECT_EQ(FlashHoldsImage(c.flash, c.image), c.holds) << c.what;
}

TEST(BoardFixture, EveryBoardHangsUpWithItsPortAndTheNextComesBackWithIt) {
  struct Case {
    const char* what;
    int afterFrames;
    int afterSync;
    bool startReplied;
  };
  const Case cases[] = {
      {"after the start's reply", 2, -1, true},
      {"at the start, unanswered", 1, -1, false},
      {"during synchronisation", -1, 3, false},
  };
  for (const Case& c : cases) {
    FixtureConfig config = Fixture(2);
    config.hangUpAfterFrames = c.afterFrames;
    config.hangUpAfterSync = c.afterSync;
    LoaderConfig loader = Loader();
    loader.silent = c.afterSync > 0;  // as --hang-up-after-sync sets it
    BoardFixture fixture(loader, config);
    Tool tool(fixture);
    for (int board = 1; board <= 2; ++board) {
      ASSERT_TRUE(fixture.LineUp()) << c.what << board;
      if (c.afterSync > 0) {
        for (int i = 0; i < c.afterSync; ++i) EXPECT_TRUE(tool.Send({SyncByte}).empty());
      } else {
        EXPECT_FALSE(tool.Download(config.expectImage)) << c.what;
      }
      EXPECT_FALSE(fixture.LineUp()) << c.what << board;
      EXPECT_EQ(fixture.CurrentPhase(), BoardFixture::Phase::Away) << c.what;
      EXPECT_TRUE(tool.Send({SyncByte}).empty()) << c.what;  // nobody there
      tool.Wait(config.away);
    }
    EXPECT_EQ(fixture.CurrentPhase(), BoardFixture::Phase::Done) << c.what;
    const std::vector<BoardReport> reports = fixture.Reports();
    ASSERT_EQ(reports.size(), 2u) << c.what;
    for (const BoardReport& r : reports) {
      EXPECT_TRUE(r.hungUp) << c.what;
      EXPECT_EQ(r.startAnswered, c.startReplied) << c.what;
      EXPECT_EQ(r.flashHoldsImage, false) << c.what;
    }
  }
}

TEST(BoardFixture, ABoardNotFlashedInTimeIsTakenAway) {
  // A board that is given up on: taken away while its loader still waits.
  FixtureConfig giveUp = Fixture(2);
  giveUp.giveUp = 5s;
  BoardFixture slow(Loader(), giveUp);
  Tool slowTool(slow);
  EXPECT_EQ(slowTool.Send({SyncByte}), LoaderModel::Announcement());
  EXPECT_EQ(slow.NextTick(), slowTool.now + 5s);
  slowTool.Wait(5s);
  EXPECT_EQ(slow.CurrentPhase(), BoardFixture::Phase::Away);
  EXPECT_TRUE(slow.LineUp());
  slowTool.Wait(giveUp.away);
  EXPECT_EQ(slow.CurrentPhase(), BoardFixture::Phase::Loader);  // the next one is placed
  EXPECT_TRUE(slowTool.Download(giveUp.expectImage));
  const std::vector<BoardReport> reports = slow.Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_FALSE(reports[0].startAnswered);
  EXPECT_EQ(reports[0].flashHoldsImage, false);
  EXPECT_TRUE(reports[1].startAnswered);
  EXPECT_EQ(reports[1].ends, 1);
  EXPECT_EQ(reports[1].flashHoldsImage, true);
  EXPECT_EQ(slow.BlocksCommitted(), 2);
}

TEST(BoardFixture, WhatComesInAfterAGiveUpFindsTheBoardGoneEvenWithoutATickBetween) {
  // The device's loop may take bytes stamped after a board's time before it ticks: the board
  // must not answer them, or its report tells of a board that was gone.
  struct Case {
    const char* what;
    Milliseconds finishAt;  // from the board's placing; the give-up comes at 5 s
    Milliseconds endAt;
    bool finishAnswered;
    int ends;
  };
  const Case cases[] = {
      {"both in time", 4000ms, 4010ms, true, 1},
      {"taken away between the finish's ok and the end", 4999ms, 5010ms, true, 0},
      {"the finish came in at the give-up", 5000ms, 5010ms, false, 0},
      {"the finish came in after the give-up", 5003ms, 5013ms, false, 0},
  };
  for (const Case& c : cases) {
    FixtureConfig config = Fixture(2);
    config.giveUp = 5s;
    BoardFixture fixture(Loader(), config);
    Tool tool(fixture);
    const Clock::time_point placed = tool.now + 1ms;  // the first event, the "+"
    ASSERT_TRUE(tool.SendBlocks(config.expectImage)) << c.what;
    tool.now = placed + c.finishAt - 1ms;
    const ByteString finish = tool.Command({opcode::Finish, Key2[0], Key2[1]});
    tool.now = placed + c.endAt - 1ms;
    tool.Command({opcode::End});
    EXPECT_EQ(finish, c.finishAnswered ? MakeFrame({0x00}) : ByteString{}) << c.what;
    const std::vector<BoardReport> reports = fixture.Reports();
    ASSERT_FALSE(reports.empty()) << c.what;
    EXPECT_EQ(reports[0].finishes, c.finishAnswered ? 1 : 0) << c.what;
    EXPECT_EQ(reports[0].ends, c.ends) << c.what;
    EXPECT_EQ(reports[0].flashHoldsImage, true) << c.what;  // its blocks went in either way
    if (c.ends == 0) {
      EXPECT_EQ(reports[0].left, placed + 5s) << c.what;
      EXPECT_EQ(fixture.CurrentPhase(), BoardFixture::Phase::Away) << c.what;
    }
  }
}

// The plan of a seed that gives `fault` to some board, and that board.
std::pair<std::uint64_t, int> BoardWith(BoardFault fault) {
  BoardPlan base;
  for (int board = 1; board < 1000; ++board) {
    if (DrawBoardPlan(7, board, base, 21).fault == fault) return {7, board};
  }
  ADD_FAILURE() << "no board draws " << BoardFaultName(fault);
  return {7, 1};
}

TEST(BoardFixture, PerBoardFaultsPlayOutAsTheirReportsSay) {
  struct Case {
    BoardFault fault;
    bool passes;        // the plain download goes through on the first attempt
    bool startReplied;  // whether or not it passes
  };
  const Case cases[] = {
      {BoardFault::None, true, true},
      {BoardFault::RejectsStart, false, true},
      {BoardFault::HangUpDuringSync, false, false},
      {BoardFault::SilentReannounces, true, true},
      {BoardFault::RemovedMidDownload, false, true},  // this seed's board: after the start
      {BoardFault::HangUpMidDownload, false, true},
  };
  for (const Case& c : cases) {
    const auto [seed, board] = BoardWith(c.fault);
    FixtureConfig config = Fixture(board);
    config.faultSeed = seed;
    config.away = 1ms;
    config.giveUp = 1s;
    BoardFixture fixture(Loader(), config);
    Tool tool(fixture);
    // Boards before it are given up on, untouched.
    while (fixture.BoardsPlaced() < board) tool.Wait(100ms);
    ASSERT_EQ(fixture.Plan().fault, c.fault);
    for (int i = 0; i < 30 && fixture.LineUp() && fixture.Board().SyncBytesSeen() < 25; ++i) {
      if (tool.Download(config.expectImage)) break;
    }
    const BoardReport r = fixture.Reports().back();
    const bool hangUp =
        c.fault == BoardFault::HangUpMidDownload || c.fault == BoardFault::HangUpDuringSync;
    EXPECT_EQ(r.hungUp, hangUp) << BoardFaultName(c.fault);
    EXPECT_EQ(fixture.LineUp(), !hangUp) << BoardFaultName(c.fault);
    EXPECT_EQ(r.flashHoldsImage, c.passes) << BoardFaultName(c.fault);
    EXPECT_EQ(r.startAnswered, c.startReplied) << BoardFaultName(c.fault);
    if (c.fault == BoardFault::SilentReannounces) {
      EXPECT_TRUE(tool.Wait(500ms).empty());  // no application output
      EXPECT_EQ(tool.Send({SyncByte}), LoaderModel::Announcement());
      tool.Wait(fixture.Plan().staysFor);          // longer than any settle time
      EXPECT_TRUE(tool.Send({SyncByte}).empty());  // taken away at last
    }
  }
}

TEST(BoardFixture, StartCountsAsAnsweredOnlyWhenAValidReplyWentOutInTime) {
  auto fault = [](FaultKind kind) {
    ReplyFault f;
    f.opcode = opcode::Start;
    f.occurrence = 1;
    f.kind = kind;
    f.delay = 1600ms;
    f.status = status::BadKey;
    return f;
  };
  struct Case {
    FaultKind kind;
    bool answered;
  };
  const Case cases[] = {{FaultKind::Status, true},
                        {FaultKind::Drop, false},
                        {FaultKind::CorruptCrc, false},
                        {FaultKind::Delay, false}};
  for (const Case& c : cases) {
    LoaderConfig loader = Loader();
    loader.faults = {fault(c.kind)};
    BoardFixture fixture(loader, Fixture(1));
    Tool tool(fixture);
    tool.Send({SyncByte});
    tool.Command({opcode::Start, Key1[0], Key1[1]});
    EXPECT_EQ(fixture.Reports().back().startAnswered, c.answered) << static_cast<int>(c.kind);
  }
}

TEST(BoardFixture, APlanIsTheSeedsAndCoversEveryFault) {
  BoardPlan base;
  std::set<BoardFault> seen;
  for (int board = 1; board <= 400; ++board) {
    const BoardPlan plan = DrawBoardPlan(99, board, base, 21);
    const BoardPlan again = DrawBoardPlan(99, board, base, 21);
    EXPECT_EQ(plan.fault, again.fault);
    EXPECT_EQ(plan.loader.faults.size(), again.loader.faults.size());
    EXPECT_EQ(plan.hangUpAfterFrames, again.hangUpAfterFrames);
    seen.insert(plan.fault);
    // A hang-up or removal never lets the last block check in: the flash stays short.
    EXPECT_LE(std::max(plan.hangUpAfterFrames, plan.removedAfterFrames), 21);
    for (const ReplyFault& f : plan.loader.faults) EXPECT_NE(f.opcode, opcode::End);
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(BoardFault::RemovedMidDownload) + 1);
  EXPECT_EQ(FramesBeforeLastCheck(TwoBlockImage()), 21);
}

TEST(BoardFixture, ReportLine) {
  BoardReport r;
  r.board = 3;
  r.fault = BoardFault::RejectsStart;
  r.startAnswered = true;
  r.placed = Clock::time_point{} + 1500ms;
  const auto offset = std::chrono::system_clock::duration{std::chrono::seconds{1766390000}};
  EXPECT_EQ(
      BoardReportJson(r, offset),
      "{\"board\": 3, \"fault\": \"rejects start\", \"start_replied\": true, \"finishes\": 0, "
      "\"ends\": 0, "
      "\"flash_equals_image\": null, \"hung_up\": false, \"placed_ms\": 1766390001500, "
      "\"left_ms\": null}");
  r.left = r.placed + 2s;
  r.flashHoldsImage = true;
  EXPECT_NE(BoardReportJson(r, offset).find("\"flash_equals_image\": true, \"hung_up\": false, "
                                            "\"placed_ms\": 1766390001500, \"left_ms\": "
                                            "1766390003500}"),
            std::string::npos);
  r.flashBytes = {0xE8, 0x03, 0x00, 0xFF};  // the value a station wrote, as asked for
  EXPECT_NE(BoardReportJson(r, offset).find("\"left_ms\": 1766390003500, \"flash_bytes\": "
                                            "\"e80300ff\"}"),
            std::string::npos);
}

TEST(BoardFixture, ReportsSayWhenEachBoardWasInPlace) {
  FixtureConfig config = Fixture(2);
  config.giveUp = 4s;
  BoardFixture fixture(Loader(), config);
  Tool tool(fixture);
  tool.Wait(1s);  // the first event: the first board is there from now
  tool.Wait(4s);  // given up on
  tool.Wait(config.away);
  const std::vector<BoardReport> r = fixture.Reports();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].placed, Clock::time_point{} + 1s);
  EXPECT_EQ(r[0].left, Clock::time_point{} + 5s);
  EXPECT_EQ(r[1].placed, Clock::time_point{} + 5s + config.away);
  EXPECT_FALSE(r[1].left);
}

}  // namespace
}  // namespace uartburn::sim
