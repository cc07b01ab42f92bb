#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "protocol/byte_string.h"
#include "tests/support/fd_read.h"

namespace uartburn::testing {

// The tool's end of a simulated line, opened with plain POSIX calls: a scripted host for
// tests of the device side.
class LineHost {
 public:
  explicit LineHost(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
    termios raw{};
    tcgetattr(fd_, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd_, TCSANOW, &raw);
  }
  ~LineHost() { Close(); }
  LineHost(const LineHost&) = delete;
  LineHost& operator=(const LineHost&) = delete;

  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  void Write(const ByteString& bytes) {
    if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("line write failed");
    }
  }
  // Reads until `count` bytes arrived, the line hung up, or `timeout` passed.
  ByteString Read(std::size_t count, std::chrono::milliseconds timeout) {
    return ReadFor(fd_, count, timeout, &hungUp);
  }
  // Sends a frame and reads the reply of `replySize` bytes.
  ByteString Transact(const ByteString& frame, std::size_t replySize = 4,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds{2000}) {
    Write(frame);
    return Read(replySize, timeout);
  }

  bool hungUp = false;

 private:
  int fd_ = -1;
};

}  // namespace uartburn::testing
