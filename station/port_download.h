#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "download/image_checks.h"
#include "protocol/byte_string.h"
#include "protocol/event_loop.h"
#include "protocol/serial_port.h"
#include "station/board_quota.h"
#include "station/broadcast.h"
#include "station/record_backlog.h"
#include "station/reporter.h"
#include "station/result_hooks.h"
#include "station/serial_allocator.h"
#include "station/station_slot.h"
#include "station/status_words.h"
#include "station/waiting_room.h"

namespace uartburn::station {

// What every port of one run shares, set up once by the run (StationRun).
struct PortRun {
  const FirmwareImage* image = nullptr;
  Reporter* reporter = nullptr;
  std::optional<Clock::duration> syncTimeout;
  const std::atomic<bool>* interrupted = nullptr;
  Broadcast* stops = nullptr;  // Ctrl-C interrupts a waiting transaction through it
  std::function<void(const std::string& line)> trace;  // empty: no trace
  Clock::time_point start;
  int retries = 0;                 // one-shot: failed downloads started again from synchronisation
  StationSlot::Settings settings;  // station
  BoardQuota* quota = nullptr;     // station: --count; none: no count
  ResultHooks* resultHooks = nullptr;  // --on-result
  bool hookRequired = false;           // a failed hook pauses the slot
  SerialAllocator* serials = nullptr;  // a value written into each board; none: the image as is
  WaitingRoom* waitingRoom = nullptr;  // station: serves the slots that wait for a board
  // Station: where the log goes on to the line database; past `backlogBound` lines waiting,
  // no new board is taken. None: the log goes nowhere else.
  const RecordForwarding* forwarding = nullptr;
  std::size_t backlogBound = 0;
};

// One port of a run.
struct PortJob {
  std::size_t index = 0;  // among the ports given
  std::string label;      // as the user named the port
  std::string device;     // what opening it opens
  const PortRun* run = nullptr;
  bool boardMayBeLeft = false;  // station: the last board an earlier run recorded here passed
  // Station: what this run did on the port before (the window's Stop, then Start): board
  // numbers and counts go on from there.
  int boardsBefore = 0;
  SlotCounts countsBefore;
};

// The device each port argument names: a listed port's device, else the argument as a path.
// The system's ports are listed at most once, and not at all when every argument is a path.
std::vector<std::string> ResolvePorts(const std::vector<std::string>& namesOrPaths);

// The first two port arguments that name one device (also under two names), if any.
std::optional<std::pair<std::size_t, std::size_t>> FindSameDevice(
    const std::vector<std::string>& devices);

// "cannot open DEVICE: reason", with what to do about it: the group to join where the
// device's permissions refuse the user, the program to close where one holds it.
std::string OpenFailureReason(const PortError& error, const std::string& device);

// Opens the port, runs the download on the calling thread's event loop (again from
// synchronisation after a failure, up to `retries` more times, never after a stop
// request), closes the port; every attempt is recorded, also when the port does not open.
PortResult RunPortDownload(const PortJob& job);

// What a station slot ended with: its board counts, and whether its port ever opened.
struct SlotEnd {
  StationSlot::Counts counts;
  bool portOpened = false;
  int boards = 0;  // the last board number given
};

// Station mode: serves boards on the port until interrupted (see StationSlot); every attempt
// is recorded. `resumeGeneration` changes when the operator resumes paused slots.
SlotEnd RunStationSlot(const PortJob& job, const std::atomic<int>& resumeGeneration,
                       Broadcast* wakes);

}  // namespace uartburn::station
