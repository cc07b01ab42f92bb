/*
 * Words system error numbers and failed port opens for the operator, in the current language.
 * PosixErrorWords and Win32ErrorWords map codes to a small shared set of phrases, and
 * SystemErrorWords picks between them by the platform of the build. OpenErrorWords builds on
 * these: it chooses the advice by the error's kind, adds the programs that hold the port and the
 * system code, and puts the device's name in front. A code without a phrase is still shown by its
 * number.
 */
#include "stationui/system_error_words.h"

#include <QCoreApplication>
#include <QStringList>
#include <cerrno>

namespace uartburn::stationui {
namespace {

// long long holds both an int errno and a 32-bit Win32 code without changing the number; an int
// would turn large Win32 codes negative.
QString Unknown(long long code) {
  return QCoreApplication::translate("SystemError", "system error %1").arg(code);
}

// "进程 812（minicom）、进程 900"
QString HolderWords(const std::vector<PortError::Holder>& holders) {
  // A holder whose program name is empty is shown by its pid alone. The separator is translated
  // too, since not every language lists things with ", ". An empty list gives an empty string, so
  // OpenErrorWords tests for holders first and uses a sentence without brackets.
  QStringList words;
  for (const PortError::Holder& h : holders) {
    words << (h.program.empty() ? QCoreApplication::translate("SystemError", "pid %1").arg(h.pid)
                                : QCoreApplication::translate("SystemError", "pid %1 (%2)")
                                      .arg(h.pid)
                                      .arg(QString::fromStdString(h.program)));
  }
  return words.join(QCoreApplication::translate("SystemError", ", "));
}

}  // namespace

// Takes errno values on every platform. Zero is not treated as success but comes out as "system
// error 0", so the callers that may have no code test for it first. EDQUOT and EHOSTDOWN are
// guarded because some platforms do not define them.
QString PosixErrorWords(int code) {
  switch (code) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return QCoreApplication::translate("SystemError", "no such device");
    case EACCES:
    case EPERM:
      return QCoreApplication::translate("SystemError", "permission denied");
    case EBUSY:
      return QCoreApplication::translate("SystemError", "the device is busy");
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return QCoreApplication::translate("SystemError", "no space left on the disk");
    case EROFS:
      return QCoreApplication::translate("SystemError", "the disk is read-only");
    case EIO:
      return QCoreApplication::translate("SystemError", "input/output error");
    case EPIPE:
#ifdef EHOSTDOWN
    case EHOSTDOWN:
#endif
      return QCoreApplication::translate("SystemError", "the line was hung up");
    default:
      return Unknown(code);
  }
}

// Reads the code as errno even in a Windows build, unlike SystemErrorWords. A Win32 code passed
// here would get the wrong phrase: 5 is access denied there, but EIO on Linux. ENOSPC gives "no
// space left on the disk; fix the disk or folder of the log".
QString RecordsErrorWords(int code) {
  return QCoreApplication::translate("SystemError", "%1; fix the disk or folder of the log")
      .arg(PosixErrorWords(code));
}

// Built on every platform, so the mapping can be used away from Windows. Its phrases are the same
// source texts as in PosixErrorWords where the meaning agrees, so one translation serves both;
// changing a phrase in one place splits them.
QString Win32ErrorWords(unsigned long code) {
  // Win32 codes by number, so that this table needs no Windows header.
  switch (code) {
    case 2:     // ERROR_FILE_NOT_FOUND
    case 3:     // ERROR_PATH_NOT_FOUND
    case 55:    // ERROR_DEV_NOT_EXIST
    case 433:   // ERROR_NO_SUCH_DEVICE
    case 1167:  // ERROR_DEVICE_NOT_CONNECTED
      return QCoreApplication::translate("SystemError", "no such device");
    case 5:   // ERROR_ACCESS_DENIED: a serial port is opened by one program at a time
    case 32:  // ERROR_SHARING_VIOLATION
      return QCoreApplication::translate("SystemError", "the port is held by another program");
    case 170:  // ERROR_BUSY
      return QCoreApplication::translate("SystemError", "the device is busy");
    case 39:   // ERROR_HANDLE_DISK_FULL
    case 112:  // ERROR_DISK_FULL
      return QCoreApplication::translate("SystemError", "no space left on the disk");
    case 19:  // ERROR_WRITE_PROTECT
      return QCoreApplication::translate("SystemError", "the disk is read-only");
    case 31:    // ERROR_GEN_FAILURE: what a USB adapter pulled out mid-transfer gives
    case 1117:  // ERROR_IO_DEVICE
      return QCoreApplication::translate("SystemError", "input/output error");
    case 995:  // ERROR_OPERATION_ABORTED
      return QCoreApplication::translate("SystemError", "the line was hung up");
    default:
      return Unknown(static_cast<long long>(code));
  }
}

// For codes that came from the system the program was built for. Code that already knows which
// numbering it has should call one of the two tables directly, as RecordsErrorWords does.
QString SystemErrorWords(int code) {
#ifdef _WIN32
  return Win32ErrorWords(static_cast<unsigned long>(code));
#else
  return PosixErrorWords(code);
#endif
}

// Built in three steps: the reason by kind, then the system code, then the device in front. A
// permission error with code 13 on /dev/ttyUSB0 reads "cannot open /dev/ttyUSB0: permission
// denied; ... (system error 13)".
QString OpenErrorWords(const PortError& error) {
  const QString device = QString::fromStdString(error.device);
  QString why;
  switch (error.kind()) {
    case PortError::Kind::NotFound:
      why = QCoreApplication::translate("SystemError",
                                        "no such device; check the adapter and its USB cable");
      break;
    case PortError::Kind::PermissionDenied:
      why = QCoreApplication::translate(
          "SystemError",
          "permission denied; have the administrator add this user to the serial ports' group "
          "(dialout), then log in again");
      break;
    case PortError::Kind::HeldByOther:
      why = error.holders.empty()
                ? QCoreApplication::translate(
                      "SystemError",
                      "the port is held by another program; close that program and try again")
                : QCoreApplication::translate("SystemError",
                                              "the port is held by another program (%1); close "
                                              "that program and try again")
                      .arg(HolderWords(error.holders));
      break;
    case PortError::Kind::DeviceBusy:
      why = error.holders.empty()
                ? QCoreApplication::translate(
                      "SystemError",
                      "the device is busy, opened by another program; close that program and try "
                      "again")
                : QCoreApplication::translate("SystemError",
                                              "the device is busy, opened by another program "
                                              "(%1); close that program and try again")
                      .arg(HolderWords(error.holders));
      break;
    case PortError::Kind::Other:
      // Here the code is the whole explanation, so the step after the switch leaves this kind out.
      // Otherwise a code without a phrase would be shown twice, as in "system error 99 (system
      // error 99)".
      why = error.systemCode != 0
                ? SystemErrorWords(error.systemCode)
                : QCoreApplication::translate("SystemError", "the system gave no reason");
      break;
  }
  // The kind says what to do; the system's code beside it is what a support desk looks up.
  if (error.kind() != PortError::Kind::Other && error.systemCode != 0) {
    // A code of 0 means that the system reported none, and the reason then stays without brackets.
    why = QCoreApplication::translate("SystemError", "%1 (system error %2)")
              .arg(why)
              .arg(error.systemCode);
  }
  // An empty device name would leave a gap before the colon, hence the sentence without it. The
  // other form fills both places in one arg() call, so a "%2" in the device name is not mistaken
  // for the place of the reason.
  return device.isEmpty()
             ? QCoreApplication::translate("SystemError", "cannot open the port: %1").arg(why)
             : QCoreApplication::translate("SystemError", "cannot open %1: %2").arg(device, why);
}

}  // namespace uartburn::stationui
