#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

#include "frontend/operator_signals.h"

namespace uartburn::frontend {
namespace {

int wakePipe[2] = {-1, -1};
std::atomic<bool>* interruptedFlag = nullptr;
std::atomic<bool>* cutShortFlag = nullptr;
std::atomic<int> stopRequests{0};
constexpr char StopByte = 's';
constexpr char ResumeByte = 'r';

void OnStop(int signal) {
  const int request = ++stopRequests;
  if (request == 2 && cutShortFlag) {
    *cutShortFlag = true;  // the hooks still running are killed, their lines written
    return;
  }
  if (request >= 2) {
    std::signal(signal, SIG_DFL);  // ends the program at once
    std::raise(signal);
    return;
  }
  if (interruptedFlag) *interruptedFlag = true;
  (void)!write(wakePipe[1], &StopByte, 1);
}
void OnResume(int) {
  (void)!write(wakePipe[1], &ResumeByte, 1);
}

}  // namespace

void KeepStandardStreamsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    // open() takes the lowest free number: this one.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd && opened >= 0) close(opened);
  }
}

void CatchOperatorSignals(QObject* context, std::atomic<bool>& interrupted,
                          OperatorActions actions) {
  // A --json reader that went away, or a log past its size limit, is an error to handle.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  if (pipe(wakePipe) != 0) return;
  fcntl(wakePipe[0], F_SETFD, FD_CLOEXEC);
  fcntl(wakePipe[1], F_SETFD, FD_CLOEXEC);
  fcntl(wakePipe[1], F_SETFL, O_NONBLOCK);
  interruptedFlag = &interrupted;
  cutShortFlag = actions.cutShort;
  auto* notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [actions] {
    char bytes[16];
    const ssize_t n = read(wakePipe[0], bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; ++i) {
      if (bytes[i] == StopByte && actions.stop) actions.stop();
      if (bytes[i] == ResumeByte && actions.resume) actions.resume();
    }
  });
  // The same signal again cuts short what runs after the stop, or ends the program (OnStop).
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART;
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGHUP, &stop, nullptr);
  struct sigaction resume {};
  resume.sa_handler = OnResume;
  sigemptyset(&resume.sa_mask);
  resume.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &resume, nullptr);
}

void ResumeOnEnter(QObject* context, std::function<void()> resume) {
  if (!StdinIsTerminal()) return;
  auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [resume, notifier] {
    char bytes[256];
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n <= 0) {
      notifier->setEnabled(false);  // end of input: nothing more to wait for
      return;
    }
    resume();
  });
}

bool StdinIsTerminal() {
  return isatty(STDIN_FILENO) == 1;
}
bool StderrIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

bool StdoutIsStderrTerminal() {
  struct stat out {};
  struct stat err {};
  return isatty(STDOUT_FILENO) == 1 && isatty(STDERR_FILENO) == 1 &&
         fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
         out.st_rdev == err.st_rdev;
}

}  // namespace uartburn::frontend
