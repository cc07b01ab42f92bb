#pragma once

#include <QCoreApplication>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "protocol/loader_protocol.h"
#include "stationui/station_control.h"
#include "stationui/station_window.h"
#include "tests/support/image_fixture.h"
#include "tests/support/sim_process.h"

namespace uartburn::testing {

// A usable image (blocks 12 and up hold data) in a fresh folder; returns its path.
inline std::string WriteStationImage(const std::string& dir, std::uint32_t seed = 50) {
  const std::string path = dir + "/image.bin";
  WriteBytes(path, ImageOfBlocks(seed, 4));
  return path;
}

// A setup of `ports` ports that name no device: the station behind the window is a fake.
inline stationui::StationSetup FakeSetup(const std::string& dir, int ports) {
  stationui::StationSetup setup;
  setup.imagePath = WriteStationImage(dir);
  for (int i = 0; i < ports; ++i) setup.ports.push_back(dir + "/port" + std::to_string(i));
  return setup;
}

// Stands in for the station engine: records what the window asks, and lets the test speak as
// the slots do, through the view the window gave it.
class FakeEngine : public stationui::StationControl {
 public:
  struct Log {
    int starts = 0;
    int stops = 0;
    int resumeAlls = 0;
    std::vector<std::size_t> resumed;
    station::SlotView* view = nullptr;
    std::function<void()> finished;
    bool alive = false;
    stationui::PreparedStation* prepared = nullptr;  // what the station was started with
    bool hookFailed = false;                         // what Verdict() says
  };
  FakeEngine(Log& log, station::SlotView& view, std::function<void()> finished) : log_(log) {
    log_.view = &view;
    log_.finished = std::move(finished);
    log_.alive = true;
  }
  ~FakeEngine() override {
    log_.alive = false;
    log_.view = nullptr;
  }
  void Start() override { ++log_.starts; }
  // Counted only: the test says when the slots have ended, through `finished`.
  void Stop() override { ++log_.stops; }
  void ResumeAll() override { ++log_.resumeAlls; }
  void Resume(std::size_t slot) override { log_.resumed.push_back(slot); }
  station::RunVerdict Verdict() const override {
    station::RunVerdict verdict;
    verdict.hookFailed = log_.hookFailed;
    return verdict;
  }

 private:
  Log& log_;
};

inline stationui::StationWindow::Seams FakeSeams(FakeEngine::Log& log, int& beeps,
                                                 std::function<bool(const QString&)> confirm = {}) {
  stationui::StationWindow::Seams seams;
  seams.engine = [&log](stationui::PreparedStation& prepared, station::SlotView& view,
                        std::function<void()> finished) {
    log.prepared = &prepared;
    return std::make_unique<FakeEngine>(log, view, std::move(finished));
  };
  seams.sound = [&beeps](stationui::SoundCue) { ++beeps; };
  seams.confirm = confirm ? confirm : [](const QString&) { return true; };
  return seams;
}

// Lets the queued reports reach the window.
inline void Deliver() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace uartburn::testing
