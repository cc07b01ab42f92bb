/*
 * Feeds a table of host states to FindSlotPort and checks, row by row, which device comes back and
 * whether a reason comes with it. Each row's map of ports fills a FakeHost, whose lookups are the
 * finder's view of the machine, so no real adapter is needed.
 */
#include "station/slot_port_finder.h"

#include <gtest/gtest.h>

#include <map>

namespace uartburn::station {
namespace {

// A host of ports by path, each with the USB serial of the adapter behind it (none: no serial).
struct FakeHost {
  std::map<std::string, std::optional<std::string>> ports;

  // The three callbacks hold this host by pointer, so it must outlive them; a copy made afterwards
  // would not be the one they read.
  PortLookups Lookups() {
    return {[this](const std::string& path) { return ports.count(path) > 0; },
            [this](const std::string& path) {
              auto it = ports.find(path);
              // An absent path and an adapter without a serial both give nullopt here; the path
              // check above is what tells them apart.
              return it == ports.end() ? std::nullopt : it->second;
            },
            [this] {
              std::vector<std::string> paths;
              for (const auto& [path, serial] : ports) paths.push_back(path);
              return paths;
            }};
  }
};

struct Case {
  const char* name;
  std::map<std::string, std::optional<std::string>> ports;
  std::optional<std::string> slotSerial;
  std::optional<std::string> device;  // where the slot's port is found
  // True just for a name held by another adapter while the slot's own is nowhere; a foreign
  // adapter under another name gives no reason.
  bool saysWhy;
};

TEST(FindSlotPort, FindsTheSlotsOwnAdapterAndNoOther) {
  const std::string dev = "/dev/ttyUSB0";
  const Case cases[] = {
      {"back under its name", {{dev, "A1"}}, "A1", dev, false},
      {"still gone", {}, "A1", std::nullopt, false},
      {"no serial known: the path is taken", {{dev, "B2"}}, std::nullopt, dev, false},
      {"the adapter reports no serial", {{dev, std::nullopt}}, "A1", dev, false},
      {"another adapter took the name", {{dev, "B2"}}, "A1", std::nullopt, true},
      {"its adapter under another name", {{"/dev/ttyUSB1", "A1"}}, "A1", "/dev/ttyUSB1", false},
      {"name taken, own adapter elsewhere",
       {{dev, "B2"}, {"/dev/ttyUSB3", "A1"}},
       "A1",
       "/dev/ttyUSB3",
       false},
      {"only other adapters elsewhere", {{"/dev/ttyUSB1", "B2"}}, "A1", std::nullopt, false},
  };
  for (const Case& c : cases) {
    FakeHost host{c.ports};
    const StationSlot::PortWhere where = FindSlotPort(dev, c.slotSerial, host.Lookups());
    EXPECT_EQ(where.device, c.device) << c.name;
    EXPECT_EQ(!where.why.empty(), c.saysWhy) << c.name << ": " << where.why;
    if (c.saysWhy) {
      // The reason has to name both serials, the one found and the one the slot expects.
      EXPECT_NE(where.why.find("B2"), std::string::npos) << where.why;
      EXPECT_NE(where.why.find("A1"), std::string::npos) << where.why;
    }
  }
}

}  // namespace
}  // namespace uartburn::station
