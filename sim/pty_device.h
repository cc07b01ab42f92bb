#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <memory>

#include "sim/adapter_latency.h"
#include "sim/board_fixture.h"
#include "sim/line_noise.h"
#include "sim/loader_model.h"

namespace uartburn::sim {

struct PtyDeviceConfig {
  LoaderConfig loader;
  int baud = 0;  // 0: no line model, bytes pass as fast as the pty takes them
  double flipRate = 0;
  double dropRate = 0;
  std::uint64_t seed = 1;
  int hangUpAfterFrames = -1;      // close the line once this many frames came in
  int hangUpAfterSync = -1;        // close the line once this many "+" came in, unanswered
  bool once = false;               // end after the first end command was answered
  bool precise = false;            // watch the line awake around replies: exact timing, more CPU
  Milliseconds adapterLatency{0};  // a USB adapter's latency timer towards the tool; 0: none
  std::optional<FixtureConfig> fixture;  // play a production fixture, board after board
  std::string linkPath;  // a symbolic link to the device, kept pointing at the current one
};

struct LineCounters {
  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;
};

// When each frame's first byte came in and when the last byte of its reply went out.
struct FrameTiming {
  std::uint8_t opcode = 0;
  Clock::time_point firstByteIn{};
  Clock::time_point replyOut{};  // unset when there was no reply
};

// The loader behind a pseudo-terminal: the tool opens Path(), the device keeps the other end.
class PtyDevice {
 public:
  enum class Exit { Stopped, Once, HungUp };

  explicit PtyDevice(PtyDeviceConfig config);
  ~PtyDevice();
  PtyDevice(const PtyDevice&) = delete;
  PtyDevice& operator=(const PtyDevice&) = delete;

  // The end the tool opens; a new one after each board's hang-up in a fixture.
  const std::string& Path() const { return path_; }
  // Called with the new path whenever a fixture's port comes back after a hang-up.
  void OnPortBack(std::function<void(const std::string&)> handler) {
    onPortBack_ = std::move(handler);
  }
  // Serves the line until `stop` is set, --once is satisfied or the line is hung up.
  Exit Run(const std::atomic<bool>& stop);

  // The loader (in a fixture: the board in place, or the last one).
  const LoaderModel& Model() const { return fixture_ ? fixture_->Board() : model_; }
  // Null unless --boards.
  const BoardFixture* Fixture() const { return fixture_.get(); }
  // Blocks committed, over every board of a fixture.
  int BlocksWritten() const {
    return fixture_ ? fixture_->BlocksCommitted() : model_.BlocksCommitted();
  }
  // Boards flashed in a fixture; downloads ended otherwise.
  int Flashed() const { return fixture_ ? fixture_->BoardsFlashed() : model_.EndsSeen(); }
  LineCounters Counters() const { return {bytesIn_.load(), bytesOut_.load()}; }
  // Filled only when asked for, for the benchmarks.
  void RecordTimings(bool on) { recordTimings_ = on; }
  const std::vector<FrameTiming>& Timings() const { return timings_; }

 private:
  bool HangUpDue() const;
  struct TimedByte {
    Clock::time_point at;
    std::uint8_t byte;
    int frame = -1;  // output: the frame whose reply this byte ends; -1 otherwise
  };

  Clock::duration ByteTime() const;
  void ReadInput(Clock::time_point now);
  void DeliverInput(Clock::time_point now);
  void Schedule(const Reply& reply, Clock::time_point commandEnd, int frame);
  void WriteOutput(Clock::time_point now);
  void WaitForNextEvent(Clock::time_point now);
  void LinkLost();
  void OpenLine();
  void CloseLine();

  PtyDeviceConfig config_;
  LoaderModel model_;
  std::unique_ptr<BoardFixture> fixture_;
  LineNoise noise_;
  AdapterLatency adapter_;
  int master_ = -1;
  std::string path_;
  bool connected_ = false;
  std::deque<TimedByte> input_;   // crossing the wire towards the device
  std::deque<TimedByte> output_;  // crossing the wire towards the tool
  Clock::time_point inputFree_{};
  Clock::time_point outputFree_{};
  Clock::time_point onceDeadline_{};
  Clock::time_point lastWrite_{};
  std::atomic<std::uint64_t> bytesIn_{0};
  std::atomic<std::uint64_t> bytesOut_{0};
  bool recordTimings_ = false;
  std::vector<FrameTiming> timings_;
  Clock::time_point frameStart_{};
  int frameOpcodeIndex_ = 0;
  std::function<void(const std::string&)> onPortBack_;
};

}  // namespace uartburn::sim
