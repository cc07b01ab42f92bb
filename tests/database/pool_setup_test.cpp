/*
 * Checks the steps of setting up a pool of serial values: finding the highest serial in past logs,
 * reading a list of values from a file, creating the pool and checking its name. Many refusals are
 * checked twice, once by the message a person reads and once by the kind and arguments a program
 * reads. The file tests need only temporary files, while the creation tests each start a server of
 * their own.
 */
#include "database/pool_setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/database/line_fixture.h"
#include "tests/database/log_lines.h"

namespace uartburn::database {
namespace {

using ::testing::HasSubstr;

// The running test's name is part of the path, so tests running side by side do not overwrite each
// other's files. The caller removes the file.
std::string WriteTemp(const std::string& name, const std::string& text) {
  const std::string path =
      (std::filesystem::temp_directory_path() /
       (name + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name()))
          .string();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(PastLogs, TheHighestSerialOfAnyLineInAnyLogInThePoolsFormat) {
  // The serial of all FF bytes is only text inside stderr_tail; counted by mistake, it would win.
  // The null serial and the torn last line are passed over, which leaves 01:FF, or 0x1FF, as the
  // highest.
  const std::string a = WriteTemp(
      "a.jsonl",
      "{\"time\":\"t\",\"port\":\"p\",\"serial\":\"00:00:00:00:01:FF\",\"serial_use\":\"passed\"}\n"
      "{\"event\":\"hook\",\"stderr_tail\":\"{\\\"serial\\\":\\\"FF:FF:FF:FF:FF:FF\\\"}\","
      "\"serial\":\"00:00:00:00:00:10\"}\n"
      "{\"time\":\"t\",\"serial\":null}\n"
      "{\"torn\":\"li");
  // As the station writes them.
  testing::LineFields rejected;
  rejected.recordId = "r1";
  rejected.result = "failed";
  rejected.serial = "00:00:00:00:02:00";
  // A rejected serial counts too: 02:00 is 0x200, one above the highest in the first log.
  rejected.serialUse = "rejected";
  const std::string b = WriteTemp("b.jsonl", testing::RecordLine(rejected) + "\n");
  const auto hex6 = station::ParseSerialFormat("hex:6");
  EXPECT_EQ(HighestSerialInLogs({a}, hex6), 0x1FFu);
  EXPECT_EQ(HighestSerialInLogs({a, b}, hex6), 0x200u);
  const std::string none = WriteTemp("none.jsonl", "{\"time\":\"t\",\"serial\":null}\n");
  EXPECT_FALSE(HighestSerialInLogs({none}, hex6));
  EXPECT_THAT([&] { HighestSerialInLogs({a}, station::ParseSerialFormat("u32le")); },
              ::testing::ThrowsMessage<std::runtime_error>(HasSubstr(
                  "line 1: serial '00:00:00:00:01:FF' is not of the pool's format u32le")));
  EXPECT_THAT([&] { HighestSerialInLogs({a + ".missing"}, hex6); },
              ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("cannot be read")));
  try {
    HighestSerialInLogs({a}, station::ParseSerialFormat("u32le"));
    ADD_FAILURE() << "read";
  } catch (const station::SerialError& e) {
    EXPECT_EQ(e.problem.kind, station::RunProblem::Kind::PastLogSerialFormat);
    // The arguments are the file, the line number, the serial and the pool's format, all as text.
    EXPECT_EQ(e.problem.args, (std::vector<std::string>{a, "1", "00:00:00:00:01:FF", "u32le"}));
  }
  // A line longer than any record (a foreign one) is passed over, and counted.
  const std::string foreign = WriteTemp(
      "foreign.jsonl", "{\"serial\":\"" + std::string(200 * 1024, '7') + "\"}\n" +
                           "{\"serial\":\"00:00:00:00:03:00\"}\n{\"serial\":\"not-a-mac\"}\n");
  EXPECT_THAT([&] { HighestSerialInLogs({foreign}, hex6); },
              ::testing::ThrowsMessage<std::runtime_error>(
                  HasSubstr("line 3: serial 'not-a-mac' is not of the pool's format hex:6")));
  for (const auto& p : {a, b, none, foreign}) std::filesystem::remove(p);
}

TEST(ValueList, ReadsInOrderAndRefusesTwiceOrNonsenseByLine) {
  const auto u32 = station::ParseSerialFormat("u32le");
  // The comment, the blank line and the spaces around 0x10 are skipped, and 0x10 is read as 16.
  // The result keeps the file's order, 5, 16, 7, and is not sorted.
  const std::string good = WriteTemp("good.txt", "# lot 7\n5\n\n 0x10 \n7\n");
  EXPECT_EQ(ReadValueList(good, u32), (std::vector<std::uint64_t>{5, 16, 7}));
  const std::string twice = WriteTemp("twice.txt", "5\n6\n0x5\n");
  EXPECT_THAT([&] { ReadValueList(twice, u32); },
              ::testing::ThrowsMessage<station::SerialError>(
                  HasSubstr("line 3: '0x5' is in the list twice")));
  const std::string bad = WriteTemp("bad.txt", "5\nfive\n");
  EXPECT_THAT([&] { ReadValueList(bad, u32); },
              ::testing::ThrowsMessage<station::SerialError>(HasSubstr("line 2: 'five'")));
  // Each refusal also as data, for a front end in another language.
  using Kind = station::RunProblem::Kind;
  // A list with nothing but comments is refused; it does not come back as an empty list.
  const std::string empty = WriteTemp("empty.txt", "# none yet\n");
  // For a repeat the arguments name both lines, the first sighting before the second: 1 and 3
  // here.
  const struct {
    std::string path;
    Kind kind;
    std::vector<std::string> args;
  } refused[] = {
      {twice, Kind::SerialListRepeat, {twice, "1", "3"}},
      {bad, Kind::SerialListBadLine, {bad, "2", "five"}},
      {empty, Kind::SerialListEmpty, {empty}},
      {good + ".missing", Kind::SerialListMissing, {good + ".missing"}},
  };
  for (const auto& c : refused) {
    try {
      ReadValueList(c.path, u32);
      // Reached only when nothing was thrown. It records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << c.path << ": read";
    } catch (const station::SerialError& e) {
      EXPECT_EQ(e.problem.kind, c.kind) << e.what();
      EXPECT_EQ(e.problem.args, c.args) << e.what();
    }
  }
  for (const auto& p : {good, twice, bad, empty}) std::filesystem::remove(p);
}

TEST(PoolCreation, TheSameDefinitionAgainIsNoChangeAnotherIsRefused) {
  testing::PgCluster cluster;
  testing::SetUpLine(cluster, 1, 10);
  PgConnection connection(cluster.Conninfo());
  // Spells out the pool that SetUpLine has just made; each field must agree with it for
  // AlreadyThere.
  PoolDefinition pool;
  pool.name = "line";
  pool.format = station::ParseSerialFormat("u32le");
  pool.formatText = "u32le";
  pool.first = 1;
  pool.last = 10;
  EXPECT_EQ(CreatePool(connection, pool), PoolCreation::AlreadyThere);
  // One changed bound makes it another definition. The refusal describes the pool that exists,
  // with its 10 values from 1 to 10, and not the one asked for.
  pool.last = 11;
  EXPECT_THAT([&] { CreatePool(connection, pool); },
              ::testing::ThrowsMessage<DatabaseError>(HasSubstr(
                  "a pool named 'line' exists already (range of 10 u32le values from 1 to 10)")));
  try {
    CreatePool(connection, pool);
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Problem().kind, station::RunProblem::Kind::PoolExists);
    EXPECT_EQ(e.Problem().args,
              (std::vector<std::string>{"line", "range", "10", "u32le", "1", "10"}));
  }
}

TEST(PoolCreation, AListPoolGivesItsValuesInTheListsOrder) {
  testing::PgCluster cluster;
  PgConnection connection(cluster.Conninfo());
  SetUpSchema(connection);
  PoolDefinition pool;
  pool.name = "macs";
  pool.format = station::ParseSerialFormat("hex:6");
  pool.formatText = "hex:6";
  // The larger value stands first, so handing values out in numeric order would fail the test.
  pool.list = {0x0011223300AA, 0x001122330001};
  EXPECT_EQ(CreatePool(connection, pool), PoolCreation::Created);
  auto settings = testing::StoreSettings(cluster.Conninfo(), "s", "r", "hex:6");
  settings.pool = "macs";
  PoolStore store(settings);
  EXPECT_EQ(store.Take(0, 1)->text, "00:11:22:33:00:AA");
  EXPECT_EQ(store.Take(0, 2)->text, "00:11:22:33:00:01");
  // Both values of the list are used up, so the third Take() gives nothing.
  EXPECT_FALSE(store.Take(0, 3));
}

TEST(PoolNames, LettersDigitsAndAFewMarksOnly) {
  EXPECT_NO_THROW(CheckPoolName("line-3_mac.2026"));
  for (const char* bad : {"", "a b", "x';drop", "ü"}) {
    EXPECT_THROW(CheckPoolName(bad), std::invalid_argument) << bad;
    // The check above accepts any std::invalid_argument. This one needs a PoolNameError, as
    // another exception would escape the catch and fail the test.
    try {
      CheckPoolName(bad);
    } catch (const PoolNameError& e) {
      EXPECT_EQ(e.problem.kind, station::RunProblem::Kind::PoolName) << bad;
      EXPECT_EQ(e.problem.args, std::vector<std::string>{bad});
    }
  }
}

}  // namespace
}  // namespace uartburn::database
