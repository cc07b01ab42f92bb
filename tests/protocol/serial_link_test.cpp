/*
 * Drives a SerialLink through whole command and reply exchanges on a virtual clock, so that waits
 * and timeouts are compared to exact times without real waiting. A test scripts the port's
 * responder, which runs on a send and schedules the reply's notifications on the loop. SendCommand
 * then waits on that same loop until the reply is complete, the wait is cut short or ReplyWait
 * runs out. The same outcomes are checked for three ways of waiting: per notification, with short
 * paced sleeps, and with a driver that reports only once enough bytes are in.
 */
#include "protocol/serial_link.h"

#include <gtest/gtest.h>

#include "protocol/frame_codec.h"
#include "tests/support/bytes.h"
#include "tests/support/rig.h"
#include "tests/support/scripted_port.h"
#include "tests/support/threshold_port.h"

namespace uartburn {
namespace {

using testing::Bytes;
using testing::ScriptedPort;
using testing::TextOf;
using testing::VirtualEventLoop;

// Builds one notification out of several parts, which differs from several notifications: the link
// drops a leading zero per notification, so where the bytes are split changes the outcome.
ByteString Concat(std::initializer_list<ByteString> parts) {
  ByteString all;
  for (const ByteString& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A link that sleeps through the rest of a reply, on a loop that can sleep briefly.
struct PacedRig : testing::Rig {
  // Both settings are needed: with pacing on but a loop that cannot sleep briefly, the link falls
  // back to waiting per notification.
  PacedRig() {
    loop.sleepsBriefly = true;
    link.SetPaceReplyWaits(true);
  }
};

class SerialLinkTest : public ::testing::Test {
 protected:
  // Each send is answered with the given notifications, `delay` apart.
  void ReplyWith(std::vector<ByteString> notifications, Milliseconds delay = Milliseconds{5}) {
    // The list and delay are captured by value because the responder runs after ReplyWith has
    // returned. With the default delay, three notifications arrive 5, 10 and 15 ms after the send.
    port.responder = [this, notifications, delay](const ByteString&) {
      Milliseconds at = delay;
      for (const ByteString& n : notifications) {
        port.ArriveAfter(at, n);
        at += delay;
      }
    };
  }

  // The order of these members matters: the port refers to the loop and the link to both, so they
  // are built in this order and destroyed in reverse.
  VirtualEventLoop loop;
  ScriptedPort port{loop};
  SerialLink link{port, loop};
  const ByteString command = MakeFrame(Bytes({0x05}));
};

TEST_F(SerialLinkTest, ValidReplyGivesStatusAndLeavesHexText) {
  const ByteString reply = MakeFrame(Bytes({0x00, 0x12, 0xAB}));
  ReplyWith({reply});
  EXPECT_EQ(link.SendCommand(command), ResultSuccess);
  EXPECT_EQ(TextOf(link.RxBuffer), ToHexText(reply));
  // Two hex digits for each of the 6 bytes: the length byte, 3 of payload and 2 of CRC.
  EXPECT_EQ(link.RxBuffer.size(), 12u);
  ASSERT_EQ(port.sent.size(), 1u);
  EXPECT_EQ(port.sent[0], command);
  EXPECT_FALSE(link.Busy);
  EXPECT_EQ(loop.Elapsed(), Milliseconds{5});
}

TEST_F(SerialLinkTest, ReplyOutcomes) {
  const ByteString ok = MakeFrame(Bytes({0x00}));
  ByteString swapped = MakeFrame(Bytes({0x00, 0x12, 0xAB}));
  // Bytes 4 and 5 are the CRC, after the length byte and 3 payload bytes. The length stays right,
  // so the reply still completes at 5 ms and fails on its CRC alone.
  std::swap(swapped[4], swapped[5]);
  struct Case {
    const char* what;
    std::vector<ByteString> notifications;
    int result;
    Milliseconds elapsed;
  };
  // A reply is complete only when the buffer holds exactly the length byte plus the count it
  // gives. The ok frame is 4 bytes with length 3. With 0x55 in front, that byte is taken as the
  // length and 86 bytes are awaited; with 0x55 behind, 5 bytes overshoot the 4. Both run into the
  // timeout.
  const Case cases[] = {
      {"device status", {MakeFrame(Bytes({0x01}))}, 0x01, Milliseconds{5}},
      {"swapped crc", {swapped}, ResultBadCrc, Milliseconds{5}},
      {"split over notifications",
       {{ok[0]}, {ok[1], ok[2]}, {ok[3]}},
       ResultSuccess,
       Milliseconds{15}},
      {"lone zero in front", {{0x00}, ok}, ResultSuccess, Milliseconds{10}},
      {"two zeros in front in one notification",
       {Concat({{0x00, 0x00}, ok})},
       ResultTimeout,
       ReplyWait},
      {"byte in front", {Concat({{0x55}, ok})}, ResultTimeout, ReplyWait},
      {"byte behind", {Concat({ok, {0x55}})}, ResultTimeout, ReplyWait},
      {"partial", {{ok[0], ok[1]}}, ResultTimeout, ReplyWait},
      {"silence", {}, ResultTimeout, ReplyWait},
  };
  // The same outcomes at the same times whether the link wakes per notification or asks the
  // driver to report only the whole reply.
  const auto check = [&](auto& rig, const Case& c, const std::string& what) {
    rig.port.responder = [&](const ByteString&) {
      Milliseconds at{5};
      for (const ByteString& n : c.notifications) {
        rig.port.ArriveAfter(at, n);
        at += Milliseconds{5};
      }
    };
    EXPECT_EQ(rig.link.SendCommand(command), c.result) << what;
    EXPECT_EQ(rig.loop.Elapsed(), c.elapsed) << what;
    EXPECT_FALSE(rig.link.Busy) << what;
  };
  for (const Case& c : cases) {
    // Each way of waiting gets a new rig, since Elapsed counts from the start of the loop and
    // leftover bytes or state would blur the next case.
    testing::Rig perByte;
    check(perByte, c, std::string(c.what) + ", per byte");
    PacedRig paced;
    check(paced, c, std::string(c.what) + ", paced");
    testing::ThresholdRig whole;
    check(whole, c, std::string(c.what) + ", whole replies");
    // However it ended, the driver is back to reporting every byte.
    if (!whole.driver.hints.empty()) {
      // The list is empty when no partial frame called for a hint, as with silence, so back() may
      // be read only inside this check.
      EXPECT_EQ(whole.driver.hints.back(), 0u) << c.what;
    }
  }
}

// The total is the length byte plus its value, less what has come: for 05 00 11 that is 1 + 5 - 3
// = 3. Zero means there is nothing to ask for, which covers an unknown length and an overlong
// buffer as well as a complete reply.
TEST(ReplyBytesStillDue, CountsFromTheLengthByteOnceItIsKnown) {
  struct Case {
    ByteString received;
    std::size_t due;
  };
  const Case cases[] = {
      {{}, 0},
      {{0x05}, 5},
      {{0x05, 0x00, 0x11}, 3},
      {{0x05, 0x00, 0x11, 0x22, 0x33, 0x44}, 0},  // complete
      {{0x02, 0x00, 0x11, 0x22}, 0},              // longer than its frame: never complete
      {{0x00, 0x05}, 0},                          // the next notification drops the zero
      {{0xFF}, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplyBytesStillDue(c.received), c.due) << ToHexText(c.received);
  }
}

TEST(WholeReplyWait, TheDriverIsToldTheBytesStillDueAndHoldsTheRest) {
  const ByteString reply = MakeFrame(Bytes({0x00, 0x12, 0xAB}));  // 6 bytes
  testing::ThresholdRig rig;
  rig.port.responder = [&](const ByteString&) {
    rig.port.ArriveAfter(Milliseconds{5}, {reply[0], reply[1]});
    rig.port.ArriveAfter(Milliseconds{10}, {reply[2]});
    rig.port.ArriveAfter(Milliseconds{15}, {reply[3], reply[4], reply[5]});
  };
  EXPECT_EQ(rig.link.SendCommand(MakeFrame(Bytes({0x05}))), ResultSuccess);
  EXPECT_EQ(rig.loop.Elapsed(), Milliseconds{15});
  // After 2 of 6 bytes the link asks for 4. The single byte at 10 ms is held back, and the last
  // three make up the 4 at 15 ms. The closing 0 returns the driver to reporting every byte.
  EXPECT_EQ(rig.driver.hints, (std::vector<std::size_t>{4, 0}));
  EXPECT_EQ(rig.driver.held, 1);
  EXPECT_EQ(TextOf(rig.link.RxBuffer), ToHexText(reply));
}

TEST(WholeReplyWait, ALineLostWhileTheRestIsDueEndsTheWaitAtOnce) {
  testing::ThresholdRig rig;
  rig.port.responder = [&](const ByteString&) {
    // Length 5 means 6 bytes in all, so 4 are still due when the line goes. The hint must be reset
    // on this path too.
    rig.port.ArriveAfter(Milliseconds{5}, {0x05, 0x00});
    rig.port.HangUpAfter(Milliseconds{20});
  };
  EXPECT_EQ(rig.link.SendCommand(MakeFrame(Bytes({0x05}))), ResultLineLost);
  EXPECT_EQ(rig.loop.Elapsed(), Milliseconds{20});
  EXPECT_EQ(rig.driver.hints, (std::vector<std::size_t>{4, 0}));
}

// The parts are put together by hand here, so nothing turns whole-reply waits on. Three of 4 bytes
// arrive, a state in which the link would otherwise have given a hint.
TEST(WholeReplyWait, OffByDefaultSoTheDriverHearsNothing) {
  VirtualEventLoop loop;
  ScriptedPort port{loop};
  testing::ThresholdPort driver{port, loop};
  SerialLink link{driver, loop};
  port.responder = [&](const ByteString&) {
    port.ArriveAfter(Milliseconds{5}, {0x03});
    port.ArriveAfter(Milliseconds{10}, {0x00, 0x00});
  };
  EXPECT_EQ(link.SendCommand(MakeFrame(Bytes({0x05}))), ResultTimeout);
  EXPECT_TRUE(driver.hints.empty());
  EXPECT_EQ(driver.held, 0);
}

TEST(PacedReplyWait, SleepsOnceThroughEachPieceOfTheRestAndWaitsForLateBytes) {
  const ByteString reply = MakeFrame(Bytes({0x00, 0x12, 0xAB}));  // 6 bytes
  struct Case {
    const char* what;
    std::vector<std::pair<Clock::duration, ByteString>> arrivals;  // after the send
    int result;
    std::vector<Clock::duration> sleeps;
    Clock::duration elapsed;
  };
  const auto ms = [](int n) { return Clock::duration(Milliseconds{n}); };
  // A sleep covers the bytes due less half a byte time, so it ends before the last byte is
  // expected and the link is already waiting when it comes.
  const Clock::duration half = SerialLink::ByteTime / 2;
  // A payload of 30 plus 2 CRC bytes gives length 32. That many bytes at the line's pace take
  // longer than the 1 ms left in the deadline case, so the deadline cuts the sleep short.
  const ByteString longReply = MakeFrame(ByteString(30, 0x00));  // length byte 0x20
  const ByteString longRest(longReply.begin() + 1, longReply.end());
  const Case cases[] = {
      // Bytes at the line's pace: the sleep ends just short of the last one, which is then
      // waited for as it comes.
      {"at the line's pace",
       {{ms(5), {reply[0]}}, {ms(5) + 5 * SerialLink::ByteTime, {reply.begin() + 1, reply.end()}}},
       ResultSuccess,
       {5 * SerialLink::ByteTime - half},
       ms(5) + 5 * SerialLink::ByteTime},
      {"later than the pace: waited for as they come",
       {{ms(5), {reply[0], reply[1]}},
        {ms(10), {reply[2]}},
        {ms(15), {reply.begin() + 3, reply.end()}}},
       ResultSuccess,
       {4 * SerialLink::ByteTime - half, 3 * SerialLink::ByteTime - half},
       ms(15)},
      {"the last byte never comes: no sleep after the last piece",
       {{ms(5), {reply.begin(), reply.end() - 1}}},
       ResultTimeout,
       {SerialLink::ByteTime - half},
       ReplyWait},
      // The sleep stops at the deadline, and what came by then is still looked at.
      {"the rest completes at the deadline",
       {{ReplyWait - ms(1), {longReply[0]}}, {ReplyWait, longRest}},
       ResultSuccess,
       {ms(1)},
       ReplyWait},
  };
  for (const Case& c : cases) {
    PacedRig rig;
    rig.port.responder = [&](const ByteString&) {
      const Clock::time_point sent = rig.loop.Now();
      for (const auto& [after, bytes] : c.arrivals) {
        // Arrival times count from the send and keep the clock's full resolution, as they include
        // multiples of ByteTime. The init-capture gives the callback its own copy of the bytes.
        rig.loop.At(sent + after, [&rig, bytes = bytes] { rig.port.Arrive(bytes); });
      }
    };
    EXPECT_EQ(rig.link.SendCommand(MakeFrame(Bytes({0x05}))), c.result) << c.what;
    EXPECT_EQ(rig.loop.briefSleeps, c.sleeps) << c.what;
    EXPECT_EQ(rig.loop.Now() - Clock::time_point{}, c.elapsed) << c.what;
  }
}

TEST(PacedReplyWait, ALoopThatCannotSleepBrieflyWaitsPerNotification) {
  // A plain Rig leaves the loop's brief sleeping off, so asking for pacing must change neither the
  // result nor the time it takes.
  testing::Rig rig;
  rig.link.SetPaceReplyWaits(true);
  const ByteString reply = MakeFrame(Bytes({0x00}));
  rig.port.responder = [&](const ByteString&) {
    rig.port.ArriveAfter(Milliseconds{5}, {reply[0]});
    rig.port.ArriveAfter(Milliseconds{10}, {reply.begin() + 1, reply.end()});
  };
  EXPECT_EQ(rig.link.SendCommand(MakeFrame(Bytes({0x05}))), ResultSuccess);
  EXPECT_EQ(rig.loop.Elapsed(), Milliseconds{10});
  EXPECT_TRUE(rig.loop.briefSleeps.empty());
}

TEST_F(SerialLinkTest, RawBytesStayInBufferAfterTimeout) {
  // 0x55 is read as a length, so the frame never completes. Only a valid reply is turned into hex
  // text; here the buffer keeps the bytes as they came.
  ReplyWith({Bytes({0x55, 0x66})});
  EXPECT_EQ(link.SendCommand(command), ResultTimeout);
  EXPECT_EQ(link.RxBuffer, Bytes({0x55, 0x66}));
}

TEST_F(SerialLinkTest, ReplyCompletingInTheLastPumpIsAccepted) {
  const ByteString ok = MakeFrame(Bytes({0x00}));
  struct Case {
    Milliseconds arrival;
    int result;
  };
  // The deadline itself still counts: a reply at exactly ReplyWait is accepted, one a millisecond
  // later is not.
  for (const Case& c :
       {Case{ReplyWait, ResultSuccess}, Case{ReplyWait + Milliseconds{1}, ResultTimeout}}) {
    testing::Rig rig;
    rig.port.responder = [&](const ByteString&) { rig.port.ArriveAfter(c.arrival, ok); };
    EXPECT_EQ(rig.link.SendCommand(command), c.result) << c.arrival.count();
  }
}

TEST_F(SerialLinkTest, BytesArrivingBeforeTheSendAreDiscarded) {
  // Left in the buffer, 0x11 would be taken for the reply's length byte and the valid frame behind
  // it would never complete.
  port.Arrive(Bytes({0x11, 0x22}));
  ReplyWith({MakeFrame(Bytes({0x00}))});
  EXPECT_EQ(link.SendCommand(command), ResultSuccess);
}

TEST_F(SerialLinkTest, NestedCallIsBusyAndSendsNothing) {
  int nested = -1;
  port.responder = [&](const ByteString&) {
    // The outer call's wait runs the loop, so this callback calls back into the link at 1 ms,
    // before the reply at 2 ms. The -1 would remain if it had not run.
    loop.After(Milliseconds{1}, [&] { nested = link.SendCommand(command); });
    port.ArriveAfter(Milliseconds{2}, MakeFrame(Bytes({0x00})));
  };
  EXPECT_EQ(link.SendCommand(command), ResultSuccess);
  EXPECT_EQ(nested, ResultBusy);
  EXPECT_EQ(port.sent.size(), 1u);
}

TEST_F(SerialLinkTest, ClosedPortIsNotReopenedAndFailsAtOnce) {
  port.Close();
  EXPECT_EQ(link.SendCommand(command), ResultPortClosed);
  EXPECT_TRUE(port.sent.empty());
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(loop.Elapsed(), Milliseconds{0});
  EXPECT_FALSE(link.Busy);
}

TEST_F(SerialLinkTest, WaitEndsAtOnceOnlyWhenTheLineIsLostOrInterrupted) {
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    std::function<void()> during;  // 20 ms into a wait for a reply that never comes
    int result;
    Milliseconds elapsed;
  };
  const Case cases[] = {
      {"line lost", [this] { port.HangUp(); }, ResultLineLost, 20ms},
      {"interrupted", [this] { link.Interrupt(); }, ResultInterrupted, 20ms},
      // Closing by the user is no loss: the wait runs out as it always has.
      {"closed by the user", [this] { link.Close(); }, ResultTimeout, ReplyWait},
  };
  for (const Case& c : cases) {
    // The cases share one link, so opening it again clears the loss or closing left by the case
    // before. The clock runs on as well, hence the measuring from start.
    link.Open("ttyTEST0");
    port.responder = [&](const ByteString&) { loop.After(20ms, c.during); };
    const Clock::time_point start = loop.Now();
    EXPECT_EQ(link.SendCommand(command), c.result) << c.what;
    EXPECT_EQ(loop.Now() - start, c.elapsed) << c.what;
    EXPECT_FALSE(link.Busy) << c.what;
  }
}

TEST_F(SerialLinkTest, LineLossIsNotedOnceAndClearedByTheNextOpen) {
  std::vector<std::string> told;
  link.OnLineLost = [&](const std::string& reason) { told.push_back(reason); };
  port.HangUp("ttyTEST0: gone");
  port.HangUp("ttyTEST0: again");  // a closed port does not hang up twice
  EXPECT_TRUE(link.LineLost());
  EXPECT_EQ(link.LostReason(), "ttyTEST0: gone");
  EXPECT_EQ(told, std::vector<std::string>{"ttyTEST0: gone"});
  // A lost line is reported as such although the port is now closed too, so callers can tell it
  // from ResultPortClosed. The first reason is the one kept.
  EXPECT_EQ(link.SendCommand(command), ResultLineLost);
  EXPECT_FALSE(link.SendRaw({0x2B}));
  link.Open("ttyTEST0");
  EXPECT_FALSE(link.LineLost());
  EXPECT_TRUE(link.LostReason().empty());
}

// An interrupt with no command under way is remembered, ends the next command before it sends, and
// is then cleared.
TEST_F(SerialLinkTest, AnInterruptBeforeTheSendSendsNothing) {
  link.Interrupt();
  EXPECT_EQ(link.SendCommand(command), ResultInterrupted);
  EXPECT_TRUE(port.sent.empty());
  ReplyWith({MakeFrame(Bytes({0x00}))});
  EXPECT_EQ(link.SendCommand(command), ResultSuccess);  // used up by the one it ended
}

TEST_F(SerialLinkTest, LocalResultsLieOutsideEveryDeviceStatus) {
  // A device status is a single byte, so a local result above 0xFF can't be mistaken for one.
  for (const int local : {ResultPortClosed, ResultLineLost, ResultInterrupted}) {
    EXPECT_GT(local, 0xFF);
  }
  // A device status that once doubled as "port closed" is only a device status.
  ReplyWith({MakeFrame(Bytes({0x34}))});
  EXPECT_EQ(link.SendCommand(command), 0x34);
}

TEST_F(SerialLinkTest, ValidRepliesAreTimedFromTheSend) {
  ReplyWith({MakeFrame(Bytes({0x00}))}, Milliseconds{7});
  link.SendCommand(command);
  ReplyWith({MakeFrame(Bytes({0x01}))}, Milliseconds{3});
  link.SendCommand(command);
  ReplyWith({Bytes({0x03, 0x00, 0x00, 0x00})}, Milliseconds{1});  // bad CRC: not a reply time
  link.SendCommand(command);
  EXPECT_EQ(link.ReplyTimes(), (std::vector<Clock::duration>{Milliseconds{7}, Milliseconds{3}}));
  // With an even count the lower of the two middle times is taken: 3 of {3, 7}. An error status
  // still counts as a timed reply, as the 3 ms one shows.
  EXPECT_EQ(Median(link.ReplyTimes()), Milliseconds{3});
  EXPECT_EQ(Median({Milliseconds{5}, Milliseconds{1}, Milliseconds{9}}), Milliseconds{5});
  EXPECT_EQ(Median({}), Clock::duration::zero());
}

TEST(SerialLinkLifetime, NoHandlerOutlivesItsLink) {
  VirtualEventLoop loop;
  ScriptedPort port{loop};
  {
    SerialLink link{port, loop};
    EXPECT_TRUE(port.HasHandlers());
  }
  EXPECT_FALSE(port.HasHandlers());
  // A handler left in the port would be called here with a link that no longer exists.
  port.Arrive(Bytes({0x41}));  // reaches no destroyed link
  port.HangUp();
}

TEST_F(SerialLinkTest, SendErrorPropagatesAndClearsBusy) {
  // The send throws out of SendCommand. If Busy stayed set, later commands would be refused with
  // ResultBusy.
  port.sendError = true;
  EXPECT_THROW(link.SendCommand(command), PortError);
  EXPECT_FALSE(link.Busy);
}

TEST_F(SerialLinkTest, ReceiveHandlerIgnoresOtherMessagesAndDropsErrors) {
  port.Arrive(Bytes({0x41}));
  // Bytes are taken only for DataAvailableMessage; any other message leaves the buffer as it is.
  port.Notify(0x7E02, 1);
  EXPECT_EQ(link.RxBuffer, Bytes({0x41}));
  // A count larger than what waits: the taking fails and this notification's bytes are lost.
  link.ApdComPort1Trigger(DataAvailableMessage, 3);
  EXPECT_EQ(link.RxBuffer, Bytes({0x41}));
}

TEST_F(SerialLinkTest, OnlyOneLeadingZeroIsDroppedPerNotification) {
  port.Arrive(Bytes({0x00, 0x00, 0x07}));
  // The zero is looked for at the front of the buffer, not of the new bytes. The second zero stays
  // until the next notification, which brings 08 and leaves 07 08, making two dropped in all.
  EXPECT_EQ(link.RxBuffer, Bytes({0x00, 0x07}));
  port.Arrive(Bytes({0x08}));
  EXPECT_EQ(link.RxBuffer, Bytes({0x07, 0x08}));
  EXPECT_EQ(link.LeadingZerosDropped, 2u);
}

}  // namespace
}  // namespace uartburn
