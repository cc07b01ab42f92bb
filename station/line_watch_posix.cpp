#include <poll.h>
#include <unistd.h>
#include <cerrno>

#include "protocol/loader_protocol.h"
#include "station/line_watch.h"

namespace uartburn::station {
namespace {

class PollLineWatch : public LineWatch {
 public:
  void SendSync(std::intptr_t handle) override {
    const char sync = static_cast<char>(SyncByte);
    // The port is non-blocking: a full output (EAGAIN) or a gone line fails the write, and the
    // line's own thread hears of a gone line when the poll says so.
    const ssize_t written = write(static_cast<int>(handle), &sync, 1);
    static_cast<void>(written);
  }

  std::vector<bool> Speaking(const std::vector<std::intptr_t>& handles) override {
    polled_.resize(handles.size());
    for (std::size_t i = 0; i < handles.size(); ++i) {
      polled_[i] = {static_cast<int>(handles[i]), POLLIN, 0};
    }
    std::vector<bool> speaking(handles.size(), false);
    int ready = -1;
    do {
      ready = poll(polled_.data(), static_cast<nfds_t>(polled_.size()), 0);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
      // Cannot be looked at (out of memory): each slot looks for itself.
      speaking.assign(handles.size(), true);
      return speaking;
    }
    for (std::size_t i = 0; i < handles.size(); ++i) speaking[i] = polled_[i].revents != 0;
    return speaking;
  }

 private:
  std::vector<pollfd> polled_;
};

}  // namespace

std::unique_ptr<LineWatch> MakeSystemLineWatch() {
  return std::make_unique<PollLineWatch>();
}

}  // namespace uartburn::station
