#include "protocol/win32_serial_port.h"

#include <windows.h>

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QWinEventNotifier>
#include <algorithm>
#include <array>

#include "protocol/win32_error.h"

namespace uartburn {
namespace {

// The longest the event loop's thread waits for bytes the driver said it holds; far below any
// reply deadline.
constexpr DWORD DrainWaitMs = 20;
// The longest a cancelled operation may take to give its buffer back. Drivers do so at once; one
// that does not is given up on (the line is lost), its buffers left to it, so that no wait of
// this thread outlasts a deadline or a stop.
constexpr DWORD CancelWaitMs = 100;

class Event {
 public:
  Event() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (handle_ == nullptr)
      throw PortError("cannot create an event: " + Win32ErrorText(GetLastError()));
  }
  ~Event() { CloseHandle(handle_); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// One overlapped operation at a time, its event watched by the thread's event loop.
struct Operation {
  Event event;
  OVERLAPPED overlapped{};
  QWinEventNotifier notifier{event.get()};
  bool active = false;

  void Prepare() {
    overlapped = OVERLAPPED{};
    overlapped.hEvent = event.get();
  }
};

// Waits at most CancelWaitMs for an operation told to end (cancelled, or done already); false
// when it still runs, its buffer still the driver's.
bool Settled(HANDLE handle, OVERLAPPED& overlapped, DWORD& count) {
  count = 0;
  if (WaitForSingleObject(overlapped.hEvent, CancelWaitMs) != WAIT_OBJECT_0) return false;
  GetOverlappedResult(handle, &overlapped, &count, FALSE);
  return true;
}

}  // namespace

struct Win32SerialPort::Io {
  HANDLE handle = INVALID_HANDLE_VALUE;
  Operation read;  // the one byte that wakes the loop
  Operation write;
  Event drainDone;  // for taking what came behind that byte
  OVERLAPPED drain{};
  bool draining = false;  // a drain read the driver has not given back
  std::array<std::uint8_t, InSize> readBuffer{};
  ByteString writing;  // the bytes of the write under way
  bool closing = false;
};

std::string Win32DevicePath(const std::string& name) {
  if (name.compare(0, 4, "\\\\.\\") == 0) return name;
  return "\\\\.\\" + name;
}

std::string Win32PortKey(const std::string& device) {
  std::string key = device.compare(0, 4, "\\\\.\\") == 0 ? device.substr(4) : device;
  for (char& c : key) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return key;
}

PortError Win32OpenFailure(const std::string& name, unsigned long error) {
  const std::string device = Win32PortKey(name);
  PortError::Kind kind = PortError::Kind::Other;
  std::string why;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
      kind = PortError::Kind::NotFound;
      why = "no such port: ";
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
      // Windows opens a serial port for one program at a time and does not say which.
      kind = PortError::Kind::HeldByOther;
      why = "the port is held by another program: ";
      break;
    default:
      break;
  }
  // The system's own words and code too, so that a support desk can look the code up.
  PortError failure(kind, device + ": " + why + Win32ErrorText(error));
  failure.device = device;
  failure.systemCode = static_cast<int>(error);
  return failure;
}

namespace {

// The errors a handle gives once its device is gone: a hung-up or unplugged adapter.
bool LineGoneError(DWORD error) {
  switch (error) {
    case ERROR_INVALID_FUNCTION:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_OPERATION_ABORTED:
    case ERROR_BROKEN_PIPE:
    case ERROR_NOT_READY:
      return true;
    default:
      return false;
  }
}

// Qt's Windows dispatcher delivers a notifier's activation as a posted event and then goes on
// waiting for a window message; the pump that waits for "the next event" must return once the
// port's event has been handled, so it is told to.
void EndThePumpsWait() {
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    dispatcher->interrupt();
  }
}

}  // namespace

Win32SerialPort::Win32SerialPort() {
  NewIo();
}

void Win32SerialPort::NewIo() {
  io_ = std::make_unique<Io>();
  io_->read.notifier.setEnabled(false);
  io_->write.notifier.setEnabled(false);
  QObject::connect(&io_->read.notifier, &QWinEventNotifier::activated, &io_->read.notifier, [this] {
    OnReadDone();
    EndThePumpsWait();
  });
  QObject::connect(&io_->write.notifier, &QWinEventNotifier::activated, &io_->write.notifier,
                   [this] {
                     OnWriteDone();
                     EndThePumpsWait();
                   });
}

Win32SerialPort::~Win32SerialPort() {
  Close();
}

std::string Win32SerialPort::ShownName() const {
  return Win32PortKey(name_);
}

bool Win32SerialPort::IsOpen() const {
  return io_->handle != INVALID_HANDLE_VALUE;
}

void Win32SerialPort::Open() {
  if (IsOpen()) return;
  const std::string path = Win32DevicePath(name_);
  HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const PortError failure = Win32OpenFailure(name_, GetLastError());
    lastError_ = failure.what();
    throw failure;
  }
  const auto fail = [&](const char* what) {
    const DWORD error = GetLastError();
    // A port that opens but takes no settings is a device that went away under its handle (a
    // hung-up or unplugged adapter): said as a lost line, not as the driver's odd error.
    const std::string why =
        LineGoneError(error)
            ? "the line is lost (the device hung up or was unplugged): " + std::string(what) +
                  ": " + Win32ErrorText(error)
            : std::string(what) + ": " + Win32ErrorText(error);
    PortError failure(PortError::Kind::Other, ShownName() + ": " + why);
    failure.device = ShownName();
    failure.systemCode = static_cast<int>(error);
    CloseHandle(handle);
    lastError_ = failure.what();
    throw failure;
  };
  if (!SetupComm(handle, InSize, OutSize)) fail("cannot size the driver's buffers");
  DCB line{};
  line.DCBlength = sizeof line;
  if (!GetCommState(handle, &line)) fail("cannot read the line settings");
  line.BaudRate = LineBaud;
  line.ByteSize = 8;
  line.Parity = NOPARITY;
  line.StopBits = ONESTOPBIT;
  line.fBinary = TRUE;
  line.fParity = FALSE;
  line.fOutxCtsFlow = FALSE;
  line.fOutxDsrFlow = FALSE;
  line.fDtrControl = DTR_CONTROL_ENABLE;
  line.fRtsControl = RTS_CONTROL_ENABLE;
  line.fDsrSensitivity = FALSE;
  line.fOutX = FALSE;
  line.fInX = FALSE;
  line.fErrorChar = FALSE;
  line.fNull = FALSE;
  // A framing or overrun error must not stall every later read until it is cleared.
  line.fAbortOnError = FALSE;
  if (!SetCommState(handle, &line)) fail("cannot set 115200 8N1");
  // No timeouts: a read waits for as many bytes as it asks for. The pending read asks for one
  // (Wine has no "return with the first byte" mode), then what the driver holds is taken.
  COMMTIMEOUTS timeouts{};
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = 0;
  if (!SetCommTimeouts(handle, &timeouts)) fail("cannot set the timeouts");
  PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);

  io_->handle = handle;
  io_->closing = false;
  lastError_.clear();
  waiting_.clear();
  waitingHead_ = 0;
  unsent_.clear();
  io_->read.notifier.setEnabled(true);
  latency_ = RequestLowLatency(-1, path);
  StartRead();
  if (!IsOpen()) {
    PortError failure(PortError::Kind::Other, lastError_);
    failure.device = ShownName();
    throw failure;
  }
}

void Win32SerialPort::Close() {
  if (IsOpen() && !io_->closing) {
    io_->closing = true;
    CancelIoEx(io_->handle, nullptr);
    // The buffers of a cancelled operation stay the driver's until it says it is done.
    DWORD ignored = 0;
    bool settled = true;
    if (io_->read.active) settled &= Settled(io_->handle, io_->read.overlapped, ignored);
    if (io_->write.active) settled &= Settled(io_->handle, io_->write.overlapped, ignored);
    if (io_->draining) settled &= Settled(io_->handle, io_->drain, ignored);
    io_->read.active = false;
    io_->write.active = false;
    io_->draining = false;
    PurgeComm(io_->handle, PURGE_RXABORT | PURGE_TXABORT | PURGE_RXCLEAR | PURGE_TXCLEAR);
    CloseHandle(io_->handle);
    io_->handle = INVALID_HANDLE_VALUE;
    io_->read.notifier.setEnabled(false);
    io_->write.notifier.setEnabled(false);
    ResetEvent(io_->read.event.get());
    ResetEvent(io_->write.event.get());
    io_->closing = false;
    if (!settled) {
      // A driver that keeps a cancelled operation may still write into its buffer: those stay
      // its own for the rest of the program, and the port goes on with new ones.
      static_cast<void>(io_.release());
      NewIo();
    }
  }
  waiting_.clear();
  waitingHead_ = 0;
  unsent_.clear();
  io_->writing.clear();
}

void Win32SerialPort::StartRead() {
  Operation& read = io_->read;
  read.Prepare();
  if (!ReadFile(io_->handle, io_->readBuffer.data(), 1, nullptr, &read.overlapped)) {
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
      LoseLine(Win32ErrorText(error));
      return;
    }
  }
  // Done at once or later: either way the event is set when it is done, and the event loop
  // takes it from there.
  read.active = true;
}

void Win32SerialPort::OnReadDone() {
  Operation& read = io_->read;
  if (!IsOpen() || !read.active) return;
  DWORD count = 0;
  if (!GetOverlappedResult(io_->handle, &read.overlapped, &count, FALSE)) {
    const DWORD error = GetLastError();
    if (error == ERROR_IO_INCOMPLETE) return;
    read.active = false;
    // Unplugged adapters fail pending reads with ERROR_BAD_COMMAND, ERROR_ACCESS_DENIED or
    // ERROR_OPERATION_ABORTED; with fAbortOnError off no line error fails a read, so any
    // failure means the device is gone.
    LoseLine(Win32ErrorText(error));
    return;
  }
  read.active = false;
  // Without timeouts a read that ends with nothing is the line ending (a hung-up tty under
  // Wine reads as the end of a file).
  if (count == 0) {
    LoseLine("the line was hung up");
    return;
  }
  waiting_.push_back(io_->readBuffer[0]);
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(io_->handle, &errors, &status)) {
    LoseLine(Win32ErrorText(GetLastError()));
    return;
  }
  if (status.cbInQue > 0) {
    // These bytes are there already, so this read is done as soon as it starts; unless another
    // program reading the same port took them first, when it would wait for bytes that may
    // never come, holding up every deadline and stop of this thread. So it is given a moment,
    // then cancelled, keeping what it got.
    OVERLAPPED& drain = io_->drain;
    drain = OVERLAPPED{};
    drain.hEvent = io_->drainDone.get();
    const DWORD want = std::min<DWORD>(status.cbInQue, static_cast<DWORD>(io_->readBuffer.size()));
    DWORD got = 0;
    const BOOL done = ReadFile(io_->handle, io_->readBuffer.data(), want, nullptr, &drain);
    if (!done && GetLastError() != ERROR_IO_PENDING) {
      LoseLine(Win32ErrorText(GetLastError()));
      return;
    }
    // Done at once, as a rule: then there is nothing to wait for.
    if (!done && WaitForSingleObject(drain.hEvent, DrainWaitMs) != WAIT_OBJECT_0) {
      CancelIoEx(io_->handle, &drain);
      if (!Settled(io_->handle, drain, got)) {
        io_->draining = true;
        LoseLine("the driver did not give back a read it was told to cancel");
        return;
      }
    }
    if (!GetOverlappedResult(io_->handle, &drain, &got, FALSE) &&
        GetLastError() != ERROR_OPERATION_ABORTED) {
      LoseLine(Win32ErrorText(GetLastError()));
      return;
    }
    waiting_.insert(waiting_.end(), io_->readBuffer.begin(), io_->readBuffer.begin() + got);
  }
  StartRead();
  const std::size_t waiting = waiting_.size() - waitingHead_;
  if (waiting > 0 && handler_) handler_(DataAvailableMessage, waiting);
}

std::uint8_t Win32SerialPort::TakeByte() {
  if (waitingHead_ == waiting_.size()) {
    waiting_.clear();
    waitingHead_ = 0;
    throw PortError(ShownName() + ": no received byte is waiting");
  }
  const std::uint8_t byte = waiting_[waitingHead_++];
  if (waitingHead_ == waiting_.size()) {
    waiting_.clear();
    waitingHead_ = 0;
  }
  return byte;
}

bool Win32SerialPort::Send(const ByteString& bytes) {
  if (!IsOpen()) return false;
  if (io_->writing.size() + unsent_.size() + bytes.size() > OutSize) {
    throw PortError(ShownName() + ": output buffer cannot take " + std::to_string(bytes.size()) +
                    " more bytes");
  }
  unsent_.insert(unsent_.end(), bytes.begin(), bytes.end());
  if (!io_->write.active) StartWrite();
  if (!IsOpen()) throw PortError(lastError_);
  return true;
}

void Win32SerialPort::StartWrite() {
  if (unsent_.empty()) return;
  Operation& write = io_->write;
  io_->writing.swap(unsent_);
  unsent_.clear();
  write.Prepare();
  const BOOL done = WriteFile(io_->handle, io_->writing.data(),
                              static_cast<DWORD>(io_->writing.size()), nullptr, &write.overlapped);
  if (!done && GetLastError() != ERROR_IO_PENDING) {
    LoseLine(Win32ErrorText(GetLastError()));
    return;
  }
  write.active = true;
  if (done) {
    // Taken at once, as a rule: a watcher of its event would only wake the loop for nothing.
    DWORD count = 0;
    GetOverlappedResult(io_->handle, &write.overlapped, &count, FALSE);
    FinishWrite(count);
    return;
  }
  write.notifier.setEnabled(true);
}

void Win32SerialPort::OnWriteDone() {
  Operation& write = io_->write;
  if (!IsOpen() || !write.active) {
    write.notifier.setEnabled(false);
    return;
  }
  DWORD count = 0;
  if (!GetOverlappedResult(io_->handle, &write.overlapped, &count, FALSE)) {
    const DWORD error = GetLastError();
    if (error == ERROR_IO_INCOMPLETE) return;
    write.notifier.setEnabled(false);
    write.active = false;
    LoseLine(Win32ErrorText(error));
    return;
  }
  // Watched only while a write waits; the next one resets the event.
  write.notifier.setEnabled(false);
  FinishWrite(count);
}

void Win32SerialPort::FinishWrite(unsigned long count) {
  io_->write.active = false;
  if (count < io_->writing.size()) {
    // Without write timeouts a short write is the driver giving up on the line.
    LoseLine("the driver took " + std::to_string(count) + " of " +
             std::to_string(io_->writing.size()) + " bytes");
    return;
  }
  io_->writing.clear();
  StartWrite();
}

void Win32SerialPort::LoseLine(const std::string& why) {
  lastError_ = ShownName() + ": " + why;
  Close();
  if (lostHandler_) {
    const LostHandler handler = lostHandler_;  // the handler may replace itself
    handler(lastError_);
  }
}

}  // namespace uartburn
