/*
 * Checks the station's small text and port helpers one by one: advice for a port that will not
 * open, stop requests, trace lines, port names and result lines. The tests share no state and can
 * run in any order. Timeouts and port traffic run on a virtual loop, while the permission and
 * port-list tests look at the real machine.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "protocol/frame_codec.h"
#include "protocol/port_list.h"
#include "station/frame_names.h"
#include "station/port_download.h"
#include "station/text_host.h"
#include "station/tracing_port.h"
#include "tests/support/bytes.h"
#include "tests/support/image_fixture.h"
#include "tests/support/scripted_port.h"
#include "tests/support/sim_process.h"

namespace uartburn::station {
namespace {

using namespace std::chrono_literals;
using uartburn::testing::Bytes;

TEST(OpenFailureReason, OnlyRefusedPermissionsGiveGroupAdvice) {
  using K = PortError::Kind;
  struct Case {
    K kind;
    const char* message;
    // A part of the advice that must follow the port's own message.
    const char* says;
  };
  const Case cases[] = {
      {K::PermissionDenied, "/dev/null: permission denied", "usermod -aG"},
      {K::HeldByOther, "/dev/null: the port is held by another program (pid 812 (minicom))",
       "close the program that uses the port"},
      {K::NotFound, "/dev/null: no such device", "uartburn-cli --list"},
      {K::DeviceBusy, "/dev/null: the device is busy, opened exclusively by another program",
       "close the program that uses the port"},
  };
  for (const Case& c : cases) {
    const std::string reason = OpenFailureReason(PortError(c.kind, c.message), "/dev/null");
    // Position 0 means that the reason begins with this text, so the port's message comes through
    // whole and ahead of the advice.
    EXPECT_EQ(reason.find(std::string("cannot open ") + c.message), 0u) << reason;
    EXPECT_NE(reason.find(c.says), std::string::npos) << reason;
    // Checked both ways: the group command appears for a refused permission and is absent for the
    // other kinds.
    EXPECT_EQ(reason.find("usermod") != std::string::npos, c.kind == K::PermissionDenied) << reason;
  }
  // The advice names the group that owns the device where that group may read and write it
  // (/dev/null: root:root 0666); where no group may, joining one would not help.
  const std::string denied = OpenFailureReason(
      PortError(K::PermissionDenied, "/dev/null: permission denied"), "/dev/null");
  EXPECT_NE(denied.find("'root' group that owns /dev/null"), std::string::npos) << denied;
  const std::string ownerOnly = uartburn::testing::TempDir() + "/ttyOwnerOnly";
  uartburn::testing::WriteBytes(ownerOnly, {});
  // The mode is set explicitly because that of a new file depends on the umask; with group bits
  // left on, the checks below would test the wrong case.
  ASSERT_EQ(chmod(ownerOnly.c_str(), 0600), 0);
  const std::string closed = OpenFailureReason(
      PortError(K::PermissionDenied, ownerOnly + ": permission denied"), ownerOnly);
  EXPECT_EQ(closed.find("group that owns"), std::string::npos) << closed;
  EXPECT_NE(closed.find("with mode 0600, which gives no group read and write access"),
            std::string::npos)
      << closed;
  // With no group to join, the reason has to point to the rules file instead.
  EXPECT_NE(closed.find("60-uartburn.rules"), std::string::npos) << closed;
}

TEST(TextHost, SyncTimeoutAndInterruptBecomeStopRequests) {
  uartburn::testing::VirtualEventLoop loop;
  bool stop = false;
  // Both hosts watch this one flag, so it stays false until the timeout checks are over.
  std::atomic<bool> interrupted{false};
  TextHost host(loop, stop, interrupted, std::chrono::seconds{2}, nullptr);
  // One millisecond short of the 2 s limit; the next sleep lands exactly on it, which shows that
  // reaching the limit is enough.
  loop.Sleep(1999ms);
  host.PumpEvents();
  EXPECT_FALSE(stop);
  loop.Sleep(1ms);
  host.PumpEvents();
  EXPECT_TRUE(stop);
  EXPECT_TRUE(host.SyncTimedOut());

  bool stop2 = false;
  TextHost synced(loop, stop2, interrupted, std::chrono::seconds{1}, nullptr);
  synced.ShowProgress();  // synchronised: the timeout no longer applies
  loop.Sleep(5s);
  synced.PumpEvents();
  EXPECT_FALSE(stop2);
  // An interrupt must still stop a host whose sync timeout has been lifted.
  interrupted = true;
  synced.PumpEvents();
  EXPECT_TRUE(stop2);
}

TEST(TracingPort, LogsSentAndReceivedBytes) {
  uartburn::testing::VirtualEventLoop loop;
  uartburn::testing::ScriptedPort inner(loop);
  std::vector<std::string> lines;
  TracingPort port(inner, "p1", Clock::now(), [&](const std::string& l) { lines.push_back(l); });
  std::vector<std::uint8_t> got;
  // Bytes are taken through the tracing port, not the inner one, so the test sees what a real
  // reader behind the trace would get.
  port.SetTriggerHandler([&](int, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) got.push_back(port.TakeByte());
  });
  // The first byte of a frame counts the payload plus two: one payload byte gives 03 and the
  // reply's three give 05, as the expected lines show.
  const ByteString check = MakeFrame(Bytes({0x04}));
  const ByteString reply = MakeFrame(Bytes({0x00, 0x12, 0x34}));
  port.Send(check);
  // The reply in two reads, a stray byte behind it: one line for the frame, one for the rest.
  inner.Arrive(ByteString(reply.begin(), reply.begin() + 2));
  inner.Arrive(ByteString(reply.begin() + 2, reply.end()));
  inner.Arrive(Bytes({0x0A}));
  // Closed before the next send, so that send must be traced as not sent, after the line for the
  // stray byte.
  inner.Close();
  port.Send(Bytes({0x2B}));
  // One line each for the sent frame, the reply, the stray byte and the refused send; a reply
  // logged per read would make five.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("p1 +"), std::string::npos);
  EXPECT_NE(lines[0].find(" ms TX block check (03 04 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" ms RX status 0x00 check 12 34 (05 00 12 34 "), std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find(" ms RX not a frame (0A)"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("TX sync (2B) port closed, not sent"), std::string::npos) << lines[3];
  ByteString all = reply;
  all.push_back(0x0A);
  // Tracing must not change, drop or reorder what the reader gets, the stray byte included.
  EXPECT_EQ(got, all);
  // Framed commands are named by their first payload byte, with arguments where they help: the
  // block number 12 is printed in decimal, and the chunk's data byte FF is left out. The last
  // entry is no frame and falls back to a plain word.
  for (const auto& [sent, named] : std::vector<std::pair<ByteString, std::string>>{
           {MakeFrame(Bytes({0x02, 0x5A, 0xA5})), "start 5A A5"},
           {MakeFrame(Bytes({0x05})), "second start"},
           {MakeFrame(Bytes({0x03, 12})), "block select 12"},
           {MakeFrame(Bytes({0x06, 3, 0xFF})), "chunk write 3"},
           {MakeFrame(Bytes({0x07, 0xA5, 0x5A})), "finish A5 5A"},
           {MakeFrame(Bytes({0x08})), "end"},
           {Bytes({0x01, 0x02}), "bytes"}}) {
    EXPECT_EQ(DescribeCommand(sent), named);
  }
}

TEST(ResolvePorts, ListedNamesBecomeTheirDevicesPathsStayAsGiven) {
  setenv("UARTBURN_PORTS", "/tmp/sim-a", 1);
  const std::vector<std::string> devices =
      ResolvePorts({"/dev/pts/9", "/tmp/sim-a", "no-such-port"});
  // Cleared before the loop below, which must see the system's own ports, and so that later tests
  // do not inherit it.
  unsetenv("UARTBURN_PORTS");
  // An unknown name is passed on unchanged rather than dropped, and the order of the request is
  // kept.
  EXPECT_EQ(devices, (std::vector<std::string>{"/dev/pts/9", "/tmp/sim-a", "no-such-port"}));
  // A short name the system lists (ttyS0 and the like, where the machine has one).
  for (const PortEntry& entry : ListPorts()) {
    // An entry whose name is its path would pass even if nothing were resolved.
    if (entry.name == entry.path) continue;
    EXPECT_EQ(ResolvePorts({entry.name}), std::vector<std::string>{entry.path}) << entry.name;
    // One such name is enough; on a machine without any, this part checks nothing.
    break;
  }
}

TEST(FormatResultLine, OkFailedAndStopped) {
  // The fields run: passed, stopped, error, blocks, seconds, reply in ms, attempts, serial, and
  // the serial's fate. Times are cut to one decimal, 13.04 to 13.0 and 1.14 to 1.1. With an empty
  // serial its fate is not printed.
  PortResult ok{true, false, "", 114, 13.04, 1.14, 1, "", SerialUse::Rejected};
  EXPECT_EQ(FormatResultLine("ttyUSB0", ok), "ttyUSB0: ok, 114 blocks in 13.0 s, reply 1.1 ms");
  // A negative reply time leaves that part out, and a count of one takes the singular.
  PortResult one{true, false, "", 1, 0.26, -1, 1, "", SerialUse::Rejected};
  EXPECT_EQ(FormatResultLine("p", one), "p: ok, 1 block in 0.3 s");  // no reply timed
  PortResult failed{
      false, false, "block 20 chunk 3: device status 0x01", 8, 1, -1, 1, "", SerialUse::Rejected};
  // A failure shows its error but not the 8 blocks already sent, and a single attempt is not
  // mentioned.
  EXPECT_EQ(FormatResultLine("ttyUSB0", failed),
            "ttyUSB0: failed: block 20 chunk 3: device status 0x01");
  // A stop hides the error text, even though it names a block and chunk.
  PortResult stopped{false, true, "block 20 chunk 3: stopped", 8, 1, -1,
                     1,     "",   SerialUse::Rejected};
  EXPECT_EQ(FormatResultLine("ttyUSB0", stopped), "ttyUSB0: stopped");
  // After retries, and with the value written into the board.
  PortResult retried{true, false, "", 4, 1.0, -1, 2, "00:11:22:33:44:55", SerialUse::Passed};
  // A pass on a later attempt gives that attempt's number, and the serial stands without a remark
  // because it was used.
  EXPECT_EQ(FormatResultLine("p", retried),
            "p: ok, 4 blocks in 1.0 s, attempt 2, serial 00:11:22:33:44:55");
  // A board that did not pass says what became of its value.
  PortResult gaveUp{false, false, "block 12 chunk 2: bad CRC", 0, 1.0, -1,
                    3,     "7",   SerialUse::Rejected};
  EXPECT_EQ(FormatResultLine("p", gaveUp),
            "p: failed: block 12 chunk 2: bad CRC (3 attempts), serial 7 rejected");
  // Stopped before the value was used, so the line says so instead of calling it rejected.
  PortResult neverStarted{false, true, "stopped", 0, 1.0, -1, 1, "7", SerialUse::Unused};
  EXPECT_EQ(FormatResultLine("p", neverStarted), "p: stopped, serial 7 not used");
}

}  // namespace
}  // namespace uartburn::station
