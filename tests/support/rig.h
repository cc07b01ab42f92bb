#pragma once

#include "protocol/serial_link.h"
#include "tests/support/recording_host.h"
#include "tests/support/scripted_port.h"

namespace uartburn::testing {

// What a test of the link or the procedure runs on: virtual time, a scripted port, the link
// over it, and a host that records what a window would show. One per case in a table, so no
// case sees another's time, bytes or messages.
struct Rig {
  VirtualEventLoop loop;
  ScriptedPort port{loop};
  SerialLink link{port, loop};
  RecordingHost host{loop};
};

}  // namespace uartburn::testing
