#pragma once

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "protocol/byte_string.h"

namespace uartburn::testing {

// Reads from `fd` until `count` bytes arrived or `timeout` passed. A hang-up of the other side
// ends the read and sets *hungUp; without `hungUp` it is waited out (a pty master before its
// slave is opened looks hung up).
inline ByteString ReadFor(int fd, std::size_t count, std::chrono::milliseconds timeout,
                          bool* hungUp = nullptr) {
  ByteString got;
  if (hungUp) *hungUp = false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    if (!(p.revents & POLLIN) && !hungUp) {
      usleep(1000);
      continue;
    }
    std::uint8_t buf[512];
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, count - got.size()));
    if (n <= 0) {
      if (hungUp) {
        *hungUp = true;
        break;
      }
      continue;
    }
    got.insert(got.end(), buf, buf + n);
  }
  return got;
}

}  // namespace uartburn::testing
