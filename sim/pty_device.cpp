#include "sim/pty_device.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace uartburn::sim {
namespace {

constexpr Milliseconds IdlePoll{20};
constexpr Milliseconds NoToolRetry{5};
constexpr Milliseconds OnceLinger{500};
constexpr std::chrono::microseconds SpinWindow{200};
constexpr int BitsPerByte = 10;  // 8N1: start, 8 data, stop

std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

PtyDevice::PtyDevice(PtyDeviceConfig config)
    : config_(std::move(config)),
      model_(config_.loader),
      noise_(config_.flipRate, config_.dropRate, config_.seed),
      adapter_(config_.adapterLatency) {
  if (config_.fixture) {
    FixtureConfig fixture = *config_.fixture;
    // Hang-ups in a fixture are each board's: the port goes away with the board.
    fixture.hangUpAfterFrames = config_.hangUpAfterFrames;
    fixture.hangUpAfterSync = config_.hangUpAfterSync;
    fixture_ = std::make_unique<BoardFixture>(config_.loader, fixture);
  }
  OpenLine();
}

PtyDevice::~PtyDevice() {
  CloseLine();
}

void PtyDevice::OpenLine() {
  int slave = -1;
  char name[256] = {};
  if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) throw SystemError("openpty");
  // Raw at once: no echo, no line editing, no CR/LF translation, before the tool opens it.
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  close(slave);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  path_ = name;
  connected_ = false;
  if (!config_.linkPath.empty()) {
    // A new link beside the old name, renamed over it: the name is never missing or stale.
    const std::string fresh = config_.linkPath + ".new";
    unlink(fresh.c_str());
    if (symlink(path_.c_str(), fresh.c_str()) != 0 ||
        rename(fresh.c_str(), config_.linkPath.c_str()) != 0) {
      throw SystemError("cannot link " + config_.linkPath);
    }
  }
}

void PtyDevice::CloseLine() {
  if (master_ < 0) return;
  if (!config_.linkPath.empty()) unlink(config_.linkPath.c_str());
  close(master_);
  master_ = -1;
  connected_ = false;
  input_.clear();
  output_.clear();
}

Clock::duration PtyDevice::ByteTime() const {
  if (config_.baud <= 0) return Clock::duration::zero();
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(BitsPerByte) / config_.baud));
}

void PtyDevice::LinkLost() {
  // The tool closed its end: whatever was on the wire is gone and the loader starts over.
  connected_ = false;
  input_.clear();
  output_.clear();
  model_.Reset();
  if (fixture_) fixture_->LinkLost();
}

void PtyDevice::ReadInput(Clock::time_point now) {
  std::uint8_t buffer[4096];
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return;
    bytesIn_ += static_cast<std::uint64_t>(n);
    const ByteString bytes = noise_.Apply(ByteString(buffer, buffer + n));
    for (std::uint8_t b : bytes) {
      // A byte has crossed the wire once its last bit is in.
      inputFree_ = std::max(inputFree_, now) + ByteTime();
      input_.push_back({inputFree_, b});
    }
  }
}

void PtyDevice::Schedule(const Reply& reply, Clock::time_point commandEnd, int frame) {
  const Clock::time_point emit = commandEnd + reply.delay;
  for (std::uint8_t b : noise_.Apply(reply.bytes)) {
    outputFree_ = std::max(outputFree_, emit) + ByteTime();
    output_.push_back({outputFree_, b, -1});
  }
  if (!output_.empty()) output_.back().frame = frame;
}

bool PtyDevice::HangUpDue() const {
  if (fixture_) return false;  // each board's own, in the fixture
  return (config_.hangUpAfterFrames >= 0 && model_.FramesReceived() >= config_.hangUpAfterFrames) ||
         (config_.hangUpAfterSync >= 0 && model_.SyncBytesSeen() >= config_.hangUpAfterSync);
}

void PtyDevice::DeliverInput(Clock::time_point now) {
  while (!input_.empty() && input_.front().at <= now) {
    const TimedByte in = input_.front();
    input_.pop_front();
    const int framesBefore = Model().FramesReceived();
    if (recordTimings_ && !Model().MidFrame()) {
      frameStart_ = in.at;
      frameOpcodeIndex_ = 0;
    }
    if (recordTimings_ && Model().MidFrame() && ++frameOpcodeIndex_ == 1) {
      timings_.push_back({in.byte, frameStart_, {}});  // the byte behind the length byte
    }
    const std::vector<Reply> replies =
        fixture_ ? fixture_->Receive({in.byte}, in.at) : model_.Receive({in.byte}, in.at);
    // The reply to a frame this byte completed carries the frame's index.
    const int frame = recordTimings_ && Model().FramesReceived() > framesBefore
                          ? static_cast<int>(timings_.size()) - 1
                          : -1;
    for (const Reply& reply : replies) Schedule(reply, in.at, frame);
    if (HangUpDue() || (fixture_ && !fixture_->LineUp())) return;
  }
}

void PtyDevice::WriteOutput(Clock::time_point now) {
  ByteString due;
  std::vector<int> completed;
  while (!output_.empty() && output_.front().at <= now) {
    due.push_back(output_.front().byte);
    if (output_.front().frame >= 0) completed.push_back(output_.front().frame);
    if (config_.adapterLatency.count() > 0) adapter_.Push(output_.front().byte, output_.front().at);
    output_.pop_front();
  }
  // Behind an adapter, bytes off the wire wait for its timer or a full packet.
  if (config_.adapterLatency.count() > 0) due = adapter_.Take(now);
  if (master_ < 0) return;  // the port is gone: what was on the wire with it
  std::size_t done = 0;
  while (done < due.size()) {
    const ssize_t n = write(master_, due.data() + done, due.size() - done);
    if (n < 0) {
      if (errno == EAGAIN) {
        std::this_thread::sleep_for(Milliseconds{1});
        continue;
      }
      return;  // the tool went away; LinkLost() follows on the next poll
    }
    done += static_cast<std::size_t>(n);
  }
  bytesOut_ += due.size();
  if (!due.empty()) lastWrite_ = Clock::now();
  if (!completed.empty()) {
    const Clock::time_point written = Clock::now();
    for (int frame : completed) timings_[static_cast<std::size_t>(frame)].replyOut = written;
  }
}

// Sleeps until the next byte is due either way, the tool writes, or the idle poll comes round;
// with --precise, watches the line awake around replies instead.
void PtyDevice::WaitForNextEvent(Clock::time_point now) {
  Clock::time_point wake = now + IdlePoll;
  if (!input_.empty()) wake = std::min(wake, input_.front().at);
  if (!output_.empty()) wake = std::min(wake, output_.front().at);
  wake = std::min(wake, adapter_.NextDue());
  if (fixture_) wake = std::min(wake, fixture_->NextTick());
  // Right after a reply the tool's next command is due within microseconds: watch for it
  // awake, so that its bytes start crossing the wire when they were written, not when a
  // sleeping wake-up notices them.
  if (config_.precise && output_.empty() && now - lastWrite_ < SpinWindow) {
    pollfd p{master_, POLLIN, 0};
    while (Clock::now() - lastWrite_ < SpinWindow && poll(&p, 1, 0) == 0) {
    }
    if (p.revents & POLLIN) {
      connected_ = true;
      ReadInput(Clock::now());
    }
    return;
  }
  // A paced byte due very soon is waited for awake: a sleeping wake-up comes late by about
  // as much, and that would lengthen every reply.
  if (config_.precise && config_.baud > 0 && wake - now < SpinWindow && wake > now) {
    pollfd p{master_, POLLIN, 0};
    while (Clock::now() < wake && poll(&p, 1, 0) == 0) {
    }
    return;
  }
  const auto early = config_.precise ? SpinWindow / 2 : Clock::duration::zero();
  const auto wait = std::max(Clock::duration::zero(), wake - now - early);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
  timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  pollfd p{master_, POLLIN, 0};
  const int ready = ppoll(&p, 1, &timeout, nullptr);
  if (ready <= 0) return;
  if (p.revents & POLLIN) {
    connected_ = true;
    ReadInput(Clock::now());
  } else if (p.revents & (POLLHUP | POLLERR)) {
    // No process holds the tool's end (not opened yet, or closed).
    if (connected_) LinkLost();
    std::this_thread::sleep_for(NoToolRetry);
  }
}

PtyDevice::Exit PtyDevice::Run(const std::atomic<bool>& stop) {
  // Wake for paced bytes on time: the default 50 us timer slack would stretch every reply.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  while (!stop.load()) {
    Clock::time_point now = Clock::now();
    DeliverInput(now);
    if (HangUpDue()) {
      CloseLine();
      return Exit::HungUp;
    }
    if (fixture_ && !fixture_->LineUp()) CloseLine();
    if (fixture_) {
      // The board in place talks of itself; the fixture ends once every board has gone.
      const ByteString talk = fixture_->Tick(now);
      if (!talk.empty()) Schedule({talk, Milliseconds{0}}, now, -1);
      if (fixture_->CurrentPhase() == BoardFixture::Phase::Done && output_.empty() &&
          adapter_.Empty()) {
        return Exit::Once;
      }
      if (fixture_->LineUp() && master_ < 0) {
        // The next board is placed: the adapter is back, under a new name.
        OpenLine();
        if (onPortBack_) onPortBack_(path_);
      }
    }
    WriteOutput(now);
    if (config_.once && model_.EndsSeen() > 0 && output_.empty() && adapter_.Empty()) {
      // Closing our end now would discard the reply before the tool reads it: wait until the
      // tool lets go of the line, or a moment at most.
      if (onceDeadline_ == Clock::time_point{}) onceDeadline_ = now + OnceLinger;
      if (!connected_ || now >= onceDeadline_) return Exit::Once;
    }

    WaitForNextEvent(now);
  }
  return Exit::Stopped;
}

}  // namespace uartburn::sim
