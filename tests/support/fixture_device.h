#pragma once

#include "sim/board_fixture.h"
#include "tests/support/scripted_port.h"

namespace uartburn::testing {

// The simulator's board fixture behind a scripted port, on virtual time: what the tool sends
// reaches the fixture, its replies and its boards' own talk arrive as notifications.
class FixtureDevice {
 public:
  FixtureDevice(VirtualEventLoop& loop, ScriptedPort& port, sim::LoaderConfig loader,
                sim::FixtureConfig fixture, Milliseconds latency = Milliseconds{1})
      : fixture(std::move(loader), std::move(fixture)),
        loop_(loop),
        port_(port),
        latency_(latency) {
    port_.responder = [this](const ByteString& sent) {
      for (const sim::Reply& reply : this->fixture.Receive(sent, loop_.Now())) {
        port_.ArriveAfter(latency_ + reply.delay, reply.bytes);
      }
      Schedule();
    };
  }

  sim::BoardFixture fixture;

 private:
  void Schedule() {
    const Clock::time_point next = fixture.NextTick();
    if (next == Clock::time_point::max() || next == scheduled_) return;
    scheduled_ = next;
    loop_.At(next, [this] {
      scheduled_ = {};
      const ByteString talk = fixture.Tick(loop_.Now());
      if (!talk.empty()) port_.Arrive(talk);
      Schedule();
    });
  }

  VirtualEventLoop& loop_;
  ScriptedPort& port_;
  Milliseconds latency_;
  Clock::time_point scheduled_{};
};

}  // namespace uartburn::testing
