#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace uartburn::testing {

// Runs a program with arguments; reads its standard output; ends it at destruction.
class ChildProcess {
 public:
  // `stderrPath`: where its standard error goes; empty: inherited.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               bool captureStdout = true, const std::string& stderrPath = "") {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (captureStdout) {
      if (pipe(out) != 0) throw std::runtime_error("pipe failed");
      posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, out[0]);
    }
    if (!stderrPath.empty()) {
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start " + program);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (captureStdout) {
      close(out[1]);
      stdout_ = out[0];
    }
  }
  ~ChildProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      Wait(std::chrono::seconds{5});
      if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (stdout_ >= 0) close(stdout_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The reader of the child's standard output goes away: its next write there fails.
  void CloseStdout() {
    if (stdout_ >= 0) close(stdout_);
    stdout_ = -1;
  }
  // One line of standard output, without its newline; empty at end of output or timeout.
  std::string ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const std::size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || stdout_ < 0) return "";
      pollfd p{stdout_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t n = read(stdout_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // All remaining standard output until it closes.
  std::string ReadAll(std::chrono::milliseconds timeout) {
    std::string all;
    for (std::string line = ReadLine(timeout); !line.empty() || !buffer_.empty();
         line = ReadLine(timeout)) {
      all += line + "\n";
      if (line.empty() && buffer_.empty()) break;
    }
    return all;
  }
  // Exit status, or -1 when it is still running after `timeout`.
  int Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
      int status = 0;
      const pid_t done = wait4(pid_, &status, WNOHANG, &usage_);
      if (done == pid_) {
        pid_ = -1;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
    return exitStatus_;
  }
  void Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
  }
  pid_t Pid() const { return pid_; }
  // CPU seconds (user + system) the process used; valid once Wait() has seen it end.
  double CpuSeconds() const {
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage_.ru_utime) + seconds(usage_.ru_stime);
  }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  std::string buffer_;
  int exitStatus_ = -1;
  rusage usage_{};
};

#ifdef UARTBURN_SIM_BINARY
// uartburn-sim started as a user starts it. path() is a link of the test's own to the device
// it printed first, gone when the simulator ends: a pseudo-terminal's number is soon given to
// another test's simulator, which a station still watching the bare path would then take up.
class SimProcess : public ChildProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& args) : SimProcess(args, LinkFor(args)) {}
  // The link, or the simulator's own --link when the test gave one.
  const std::string& path() const { return link_; }
  // The pseudo-terminal itself.
  const std::string& device() const { return device_; }

 private:
  SimProcess(const std::vector<std::string>& args, std::string link)
      : ChildProcess(UARTBURN_SIM_BINARY, WithLink(args, link)), link_(std::move(link)) {
    device_ = ReadLine(std::chrono::seconds{5});
    if (device_.empty()) throw std::runtime_error("uartburn-sim printed no device path");
  }
  static std::string LinkFor(const std::vector<std::string>& args) {
    const auto given = std::find(args.begin(), args.end(), "--link");
    if (given != args.end() && given + 1 != args.end()) return *(given + 1);
    static std::atomic<int> made{0};
    return "/tmp/uartburn-sim-" + std::to_string(getpid()) + "-" + std::to_string(++made);
  }
  static std::vector<std::string> WithLink(std::vector<std::string> args, const std::string& link) {
    if (std::find(args.begin(), args.end(), "--link") != args.end()) return args;
    args.push_back("--link");
    args.push_back(link);
    return args;
  }

  std::string link_;
  std::string device_;
};
#endif

// The directories TempDir made, removed with everything in them when the test process ends
// (each test runs in a process of its own).
class TempDirs {
 public:
  ~TempDirs() {
    for (const std::string& dir : dirs_) {
      std::error_code ignored;  // a test's leftovers are not worth failing over
      std::filesystem::remove_all(dir, ignored);
    }
  }
  void Add(std::string dir) { dirs_.push_back(std::move(dir)); }

 private:
  std::vector<std::string> dirs_;
};

// A fresh directory for the test's files.
inline std::string TempDir() {
  static TempDirs made;
  char templ[] = "/tmp/uartburn-test-XXXXXX";
  const char* dir = mkdtemp(templ);
  if (!dir) throw std::runtime_error("mkdtemp failed");
  made.Add(dir);
  return dir;
}

}  // namespace uartburn::testing
