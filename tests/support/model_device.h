#pragma once

#include "download/download_keys.h"
#include "sim/loader_model.h"
#include "tests/support/scripted_port.h"

namespace uartburn::testing {

// The simulated loader as the tool's build expects it (its keys), with `faults`.
inline sim::LoaderConfig Loader(std::vector<sim::ReplyFault> faults = {}) {
  sim::LoaderConfig config;
  config.startKey = StartKey;
  config.finishKey = FinishKey;
  config.faults = std::move(faults);
  return config;
}

// The simulator's loader model behind a scripted port: what the tool sends reaches the model at
// virtual time, and its replies arrive `latency` later as one notification each.
class ModelDevice {
 public:
  ModelDevice(VirtualEventLoop& loop, ScriptedPort& port, sim::LoaderConfig config,
              Milliseconds latency = Milliseconds{1})
      : model(std::move(config)), loop_(loop), port_(port), latency_(latency) {
    port_.responder = [this](const ByteString& sent) {
      for (const sim::Reply& reply : model.Receive(sent, loop_.Now())) {
        port_.ArriveAfter(latency_ + reply.delay, reply.bytes);
      }
    };
  }

  sim::LoaderModel model;

 private:
  VirtualEventLoop& loop_;
  ScriptedPort& port_;
  Milliseconds latency_;
};

}  // namespace uartburn::testing
