/*
 * Checks how a colon-separated port list is split, where ports named in the environment land in
 * the listing, and when a port counts as available.
 */
#include "protocol/port_list.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/pty_pair.h"
#include "tests/support/unique_names.h"

namespace uartburn {
namespace {

TEST(SplitPortList, SkipsEmptyEntries) {
  EXPECT_EQ(SplitPortList("/dev/pts/3::/tmp/sim"),
            (std::vector<std::string>{"/dev/pts/3", "/tmp/sim"}));
  EXPECT_TRUE(SplitPortList("").empty());
}

TEST(ListPorts, ExtraPortsFollowTheSystemsAsGiven) {
  setenv(ExtraPortsVariable, "/tmp/a:/dev/pts/99", 1);
  const std::vector<PortEntry> ports = ListPorts();
  // Cleared before the first assertion, since a failing ASSERT_GE returns at once and would leave
  // the variable set for later tests in this process.
  unsetenv(ExtraPortsVariable);
  ASSERT_GE(ports.size(), 2u);
  EXPECT_EQ(ports[ports.size() - 2].name, "/tmp/a");
  EXPECT_EQ(ports.back().path, "/dev/pts/99");
}

TEST(IsPortAvailable, TrueForAPtyFalseForNothing) {
  testing::PtyPair pty;
  EXPECT_TRUE(IsPortAvailable(pty.path()));
  EXPECT_FALSE(IsPortAvailable(testing::UniqueMissingDevice()));
}

}  // namespace
}  // namespace uartburn
