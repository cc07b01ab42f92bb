#include "station/hook_process.h"

#include <gtest/gtest.h>

#include "station/command_words.h"

namespace uartburn::station {
namespace {

using namespace std::chrono_literals;

TEST(RunHookProcess, GivesTheRecordAndFieldsAndKeepsOnlyTheTailOfWhatItSays) {
  HookJob job;
  job.port = "ttyUSB0";
  job.recordJson = R"({"result": "ok"})";
  job.result = "ok";
  job.serial = "7";
  const std::string flood = "head -c 100000 /dev/zero | tr '\\0' x";
  const struct {
    std::string command;
    std::chrono::milliseconds timeout;
    std::optional<int> exitCode;
    bool timedOut;
    std::string tail;  // "": not looked at; "<n>...END": n bytes ending in "END"
  } cases[] = {
      {R"(sh -c 'cat >&2; printf "%s %s %s" "$UARTBURN_RESULT" "$UARTBURN_SERIAL" "$UARTBURN_PORT" >&2')",
       5000ms, 0, false, "{\"result\": \"ok\"}\nok 7 ttyUSB0"},
      {"sh -c \"" + flood + " >&2; echo END >&2; exit 2\"", 5000ms, 2, false, "<1999>...END"},
      // What it writes on its standard output is dropped, however much.
      {"sh -c 'head -c 20000000 /dev/zero; exit 0'", 5000ms, 0, false, ""},
      // Its standard error closed, it runs on to its end.
      {"sh -c 'exec 2>&-; sleep 0.3; exit 5'", 5000ms, 5, false, ""},
      {"sleep 5", 300ms, std::nullopt, true, ""},
      {"/nonexistent/mes-push", 5000ms, std::nullopt, false, ""},
  };
  for (const auto& c : cases) {
    const auto begin = std::chrono::steady_clock::now();
    const HookOutcome outcome = RunHookProcess(SplitCommandWords(c.command), job, c.timeout);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s) << c.command;
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.command << ": " << outcome.error;
    EXPECT_EQ(outcome.timedOut, c.timedOut) << c.command;
    EXPECT_EQ(outcome.error.empty(), c.exitCode.has_value()) << c.command << ": " << outcome.error;
    // Killed and gone at once: never taken for one that outlives its kill and is left running.
    if (c.timedOut) {
      EXPECT_EQ(outcome.error, "killed (timeout)") << c.command;
    }
    if (c.tail.rfind("<", 0) == 0) {
      const std::size_t size = std::stoul(c.tail.substr(1));
      EXPECT_EQ(outcome.stderrTail.size(), size) << c.command;
      EXPECT_EQ(outcome.stderrTail.substr(outcome.stderrTail.size() - 4), "xEND") << c.command;
    } else if (!c.tail.empty()) {
      EXPECT_EQ(outcome.stderrTail, c.tail) << c.command;
    }
  }
}

}  // namespace
}  // namespace uartburn::station
