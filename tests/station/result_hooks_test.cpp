/*
 * Exercises two parts of running a command after a board's result: splitting the command line into
 * words, and the queue that runs hooks per slot. The hooks here are lambdas, so no process is
 * started and each outcome is chosen by the test. Promises hold a hook or callback at a known
 * point, which makes the thread order certain. WaitIdle comes before results are read.
 */
#include "station/result_hooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include "station/command_words.h"

namespace uartburn::station {
namespace {

TEST(SplitCommandWords, QuotesAsAUserMeansThemAndExpandsNothing) {
  const struct {
    std::string command;
    std::vector<std::string> words;
  } cases[] = {
      {"mes-push --line 3", {"mes-push", "--line", "3"}},
      {"  a \t b  ", {"a", "b"}},
      {"sh -c 'echo $UARTBURN_SERIAL >> /tmp/x'", {"sh", "-c", "echo $UARTBURN_SERIAL >> /tmp/x"}},
      {R"(post "a \"quoted\" word" 'it''s')", {"post", R"(a "quoted" word)", "its"}},
      {R"(one\ word two)", {"one word", "two"}},
      {R"("C:\path\tool" ~ *)", {R"(C:\path\tool)", "~", "*"}},
      {"''", {""}},
  };
  // Adjacent quoted pieces join into one word, so 'it''s' gives its. Inside double quotes a
  // backslash goes only before a quote here, and stays in C:\path\tool. A quoted empty string is
  // one empty word, whereas a blank command is refused below.
  for (const auto& c : cases) EXPECT_EQ(SplitCommandWords(c.command), c.words) << c.command;
  for (const std::string bad : {"sh -c 'echo", "say \"hi", "end\\", "", "   "}) {
    EXPECT_THROW(SplitCommandWords(bad), std::invalid_argument) << bad;
  }
}

HookJob Job(std::size_t slot, int board = 1) {
  HookJob job;
  job.slot = slot;
  job.board = board;
  return job;
}

TEST(ResultHooks, ASlowHookHoldsUpNoOtherSlotAndItsOwnRunInOrder) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> otherRan;
  std::mutex mutex;
  std::vector<int> order;  // slot 0's boards, as their hooks ran
  ResultHooks hooks(
      2,
      [&](const HookJob& job) {
        if (job.slot == 0) {
          // Only board 1 is held. Were board 2 started meanwhile, it would be recorded first and
          // order would read 2, 1.
          if (job.board == 1) released.wait();  // the factory's system is slow to answer
          std::lock_guard<std::mutex> lock(mutex);
          order.push_back(job.board);
        } else {
          // A promise can be set only once, so this test may submit just one job for slot 1.
          otherRan.set_value();
        }
        HookOutcome outcome;
        outcome.exitCode = 0;
        return outcome;
      },
      nullptr);
  hooks.Submit(Job(0, 1));
  hooks.Submit(Job(0, 2));
  hooks.Submit(Job(1));
  // Slot 1's hook runs while slot 0's first one is still waiting.
  EXPECT_EQ(otherRan.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(hooks.Pending(0));
  release.set_value();
  hooks.WaitIdle();
  EXPECT_FALSE(hooks.Pending(0));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(hooks.Failures(), 0);
}

TEST(ResultHooks, WaitIdleReturnsOnlyAfterTheSettledCallHasReturned) {
  // What onSettled reaches (a run's slots) is let go once WaitIdle returns.
  std::promise<void> inCall;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> callReturned{false};
  ResultHooks hooks(
      1,
      [](const HookJob&) {
        HookOutcome outcome;
        outcome.exitCode = 0;
        return outcome;
      },
      nullptr);
  // Set before the first Submit, so that the callback is in place when the job settles.
  hooks.onSettled = [&](std::size_t) {
    inCall.set_value();
    released.wait();
    callReturned = true;
  };
  hooks.Submit(Job(0, 1));
  inCall.get_future().wait();
  auto idle = std::async(std::launch::async, [&] {
    hooks.WaitIdle();
    // Read straight after WaitIdle: false means it came back while the callback was still held.
    return callReturned.load();
  });
  // Without the wait for the call, it returns here at once, before the call has ended.
  idle.wait_for(std::chrono::milliseconds(200));
  release.set_value();
  EXPECT_TRUE(idle.get());
}

TEST(ResultHooks, AFailureIsKeptForItsSlotUntilCleared) {
  ResultHooks hooks(
      2,
      [](const HookJob& job) {
        HookOutcome outcome;
        if (job.board == 1) {
          outcome.exitCode = 3;
          outcome.stderrTail = "rejected by MES";
        } else {
          outcome.timedOut = true;
          outcome.seconds = 10;
        }
        return outcome;
      },
      nullptr);
  hooks.Submit(Job(0, 1));
  hooks.WaitIdle();
  ASSERT_TRUE(hooks.Failure(0));
  // The hook left seconds unset, hence 0.00 in the text.
  EXPECT_EQ(*hooks.Failure(0), "exit 3 in 0.00 s: rejected by MES");
  EXPECT_FALSE(hooks.Failure(1));
  // Clearing drops the slot's text but not the count: Failures still reaches 2 at the end.
  hooks.ClearFailure(0);
  EXPECT_FALSE(hooks.Failure(0));
  hooks.Submit(Job(1, 2));
  hooks.WaitIdle();
  EXPECT_EQ(*hooks.Failure(1), "killed after 10.00 s (timeout)");
  EXPECT_EQ(hooks.Failures(), 2);
}

}  // namespace
}  // namespace uartburn::station
