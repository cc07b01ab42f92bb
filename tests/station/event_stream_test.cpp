// The JSON events on their own thread: a reader that stops reading holds up no slot.
#include "station/event_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "station/reporter.h"
#include "station/run_id.h"

namespace uartburn::station {
namespace {

// A pipe whose reader reads only when told: a `--json` consumer that pauses.
class PausedReader : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    readFd = fds[0];
    out = fdopen(fds[1], "w");
    ASSERT_NE(out, nullptr);
  }
  void TearDown() override {
    if (out) std::fclose(out);
    close(readFd);
  }
  // Reads until `lines` newlines have come.
  std::string ReadLines(int lines) {
    std::string text;
    char buffer[4096];
    int seen = 0;
    while (seen < lines) {
      const ssize_t n = read(readFd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) seen += buffer[i] == '\n';
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }
  int readFd = -1;
  std::FILE* out = nullptr;
};

std::string Line(int i) {
  return "{\"event\": \"progress\", \"n\": " + std::to_string(i) + ", \"pad\": \"" +
         std::string(100, 'x') + "\"}\n";
}

TEST_F(PausedReader, WritesReturnAtOnceAndLinesArriveInOrderOnceItReads) {
  constexpr int Count = 2000;  // some 250 KiB: several times what the pipe holds
  std::atomic<int> caughtUp{0};
  {
    EventStream events(out, 64 * 1024);
    events.onCaughtUp = [&caughtUp] { ++caughtUp; };
    for (int i = 0; i < Count; ++i) events.Write(Line(i));  // would block on a full pipe
    EXPECT_TRUE(events.Behind());  // new boards wait; the downloads in flight went on
    std::string text;
    std::thread reader([&] { text = ReadLines(Count); });
    events.Flush();
    reader.join();
    EXPECT_FALSE(events.Behind());
    EXPECT_GE(caughtUp, 1);  // also while queueing, as the pipe took its first lines
    std::size_t at = 0;
    for (int i = 0; i < Count; ++i) {
      ASSERT_EQ(text.compare(at, Line(i).size(), Line(i)), 0) << i;
      at += Line(i).size();
    }
  }
}

// Through the reporter, as a slot reports: its calls return while nobody reads stdout.
TEST_F(PausedReader, AReporterWithAReaderThatDoesNotReadHoldsUpNoSlot) {
  class NoView : public SlotView {
    void Status(std::size_t, const SlotStatus&) override {}
    void AttemptStarted(std::size_t) override {}
    void Progress(std::size_t, int, int, double) override {}
    void Note(const std::string&) override {}
  } view;
  FirmwareImage image;
  constexpr int Count = 3000;
  std::string text;
  {
    Reporter reporter({"ttyUSB0"}, view, nullptr, true, image, NewRunId(), out);
    for (int i = 0; i < Count; ++i) {
      reporter.State(0, "waiting", {SlotState::Waiting, SlotCause::BoardWanted});
    }
    std::thread reader([&] { text = ReadLines(Count); });
    reporter.FlushEvents();
    reader.join();
  }
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, static_cast<std::size_t>(Count));
}

TEST_F(PausedReader, AReaderThatGoesAwayIsToldOnceAndLaterLinesAreDropped) {
  std::atomic<int> failed{0};
  std::signal(SIGPIPE, SIG_IGN);  // as the programs do: a failed write, not the end
  close(readFd);
  readFd = dup(STDIN_FILENO);  // something for TearDown to close
  EventStream events(out);
  events.onFailed = [&failed] { ++failed; };
  events.Write(Line(0));
  events.Flush();
  events.Write(Line(1));
  events.Flush();
  EXPECT_EQ(failed, 1);
}

TEST_F(PausedReader, FlushReturnsOnlyOnceTheFailureHasBeenTold) {
  // The run stops on onFailed: whoever flushed must find it stopped.
  std::signal(SIGPIPE, SIG_IGN);
  close(readFd);
  readFd = dup(STDIN_FILENO);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> inCall;
  std::atomic<bool> told{false};
  EventStream events(out);
  events.onFailed = [&] {
    inCall.set_value();
    released.wait();
    told = true;
  };
  events.Write(Line(0));
  inCall.get_future().wait();
  auto flushed = std::async(std::launch::async, [&] {
    events.Flush();
    return told.load();
  });
  // Without the wait for the call, it returns here at once, before the call has ended.
  flushed.wait_for(std::chrono::milliseconds(200));
  release.set_value();
  EXPECT_TRUE(flushed.get());
}

}  // namespace
}  // namespace uartburn::station
