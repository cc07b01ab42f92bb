#include "stationui/profile_words.h"

#include <QCoreApplication>
#include <QStringList>

#include "stationui/status_words.h"
#include "stationui/system_error_words.h"

namespace uartburn::stationui {
QString ProfileWords(const ProfileError& error) {
  using Kind = ProfileError::Kind;
  QStringList a;
  for (const std::string& arg : error.args) a << QString::fromStdString(arg);
  while (a.size() < 3) a << QString();
  switch (error.kind) {
    case Kind::Missing:
      return QCoreApplication::translate(
                 "Profile",
                 "the profile %1 does not exist; save one from the set-up view (Save profile…)")
          .arg(a[0]);
    case Kind::NotAFile:
      return QCoreApplication::translate("Profile", "the profile %1 is not a regular file")
          .arg(a[0]);
    case Kind::TooLarge:
      return QCoreApplication::translate(
                 "Profile", "the profile %1 is larger than %2 KiB; it is not a profile")
          .arg(a[0], a[1]);
    case Kind::Unreadable:
      return QCoreApplication::translate("Profile", "the profile %1 cannot be read").arg(a[0]);
    case Kind::NotIni:
      return QCoreApplication::translate("Profile",
                                         "the profile %1 is not an INI file with a [station] group")
          .arg(a[0]);
    case Kind::NoGroup:
      return QCoreApplication::translate("Profile", "the profile %1 has no [station] group")
          .arg(a[0]);
    case Kind::UnknownKey:
      return QCoreApplication::translate(
                 "Profile", "%1: unknown key '%2' (see 'man uartburn-station' for the keys)")
          .arg(a[0], a[1]);
    case Kind::NoImage:
      return QCoreApplication::translate("Profile", "%1: no image= given").arg(a[0]);
    case Kind::NoHash:
      return QCoreApplication::translate(
                 "Profile",
                 "%1: no image_sha256= given: a profile pins its image by its SHA-256; save the "
                 "profile again from the set-up view (Save profile…)")
          .arg(a[0]);
    case Kind::BadHash:
      return QCoreApplication::translate(
                 "Profile", "%1: image_sha256 must be the image's SHA-256 as 64 hex digits")
          .arg(a[0]);
    case Kind::NoPorts:
      return QCoreApplication::translate("Profile", "%1: no ports= given").arg(a[0]);
    case Kind::BadFlag:
      return QCoreApplication::translate("Profile", "%1: %2 must be true or false, not '%3'")
          .arg(a[0], a[1], a[2]);
    case Kind::Comma:
      return QCoreApplication::translate(
                 "Profile", "%1: %2 holds a comma; put the whole value in double quotes")
          .arg(a[0], a[1]);
    case Kind::BadSetting:
      return QCoreApplication::translate("Profile", "%1: %2")
          .arg(a[0], RunProblemWords(error.setting, error.args.size() > 1 ? error.args[1] : ""));
    case Kind::NeedsHash:
      return QCoreApplication::translate("Profile", "a profile needs the image's SHA-256");
    case Kind::CannotWrite:
      return QCoreApplication::translate(
                 "Profile", "cannot write the profile %1; choose a folder you may write to")
          .arg(a[0]);
    case Kind::ImageChanged:
      return QCoreApplication::translate(
                 "Profile",
                 "the image %1 is not the one of the profile: its SHA-256 is %2, the profile "
                 "expects %3; put the right image in place or save the profile again")
          .arg(a[0], a[1], a[2]);
  }
  return QString::fromStdString(error.what());
}

QString RunProblemWords(const station::RunProblem& problem, const std::string& english) {
  using Kind = station::RunProblem::Kind;
  // In English the message itself, as the terminal says it, with all it names.
  if (WindowInEnglish() && !english.empty()) return QString::fromStdString(english);
  QStringList a;
  for (const std::string& arg : problem.args) a << QString::fromStdString(arg);
  while (a.size() < 3) a << QString();
  switch (problem.kind) {
    case Kind::Other:
      break;
    case Kind::NoPorts:
      return QCoreApplication::translate("RunProblem", "no port chosen; tick at least one port");
    case Kind::NoImage:
      return QCoreApplication::translate("RunProblem",
                                         "no image chosen; choose the firmware image");
    case Kind::NoAdapter:
      return QCoreApplication::translate("RunProblem",
                                         "no connected adapter has the USB serial number %1; "
                                         "plug it in, or check the ports")
          .arg(a[0]);
    case Kind::SameDevice:
      return QCoreApplication::translate(
                 "RunProblem", "the ports %1 and %2 are the same device (%3); give each port once")
          .arg(a[0], a[1], a[2]);
    case Kind::LogPath:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the log %1 cannot hold the records (a folder, or the image itself); give the "
                 "path of another file")
          .arg(a[0]);
    case Kind::LogOpen:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the log %1 cannot be opened for writing; check its folder and its permissions")
          .arg(a[0]);
    case Kind::BadSeconds:
      return QCoreApplication::translate("RunProblem",
                                         "%1 needs a positive number of seconds up to %2")
          .arg(a[0], a[1]);
    case Kind::BadCount:
      return QCoreApplication::translate("RunProblem", "%1 needs a count from %2 to %3")
          .arg(a[0], a[1], a[2]);
    case Kind::BadText:
      return QCoreApplication::translate("RunProblem",
                                         "%1: give 1 to %2 characters without control characters")
          .arg(a[0], a[1]);
    case Kind::BadCommand:
      return QCoreApplication::translate(
                 "RunProblem",
                 "%1 \"%2\" cannot be split into a program and its arguments; check its quotes")
          .arg(a[0], a[1]);
    case Kind::ImageUnreadable:
      return a[1].toInt() != 0
                 ? QCoreApplication::translate("RunProblem", "the image %1 cannot be read: %2")
                       .arg(a[0], SystemErrorWords(a[1].toInt()))
                 : QCoreApplication::translate("RunProblem", "the image %1 cannot be read")
                       .arg(a[0]);
    case Kind::ImageNotAFile:
      return QCoreApplication::translate(
                 "RunProblem",
                 "%1 is not an image file (a folder or a device); give the image "
                 "file itself")
          .arg(a[0]);
    case Kind::ImageTooLarge:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the image %1 is %2 bytes; an image for the 128 KiB flash is at most 131072 bytes")
          .arg(a[0], a[1]);
    case Kind::ImageText:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the image %1 is a text file (Intel HEX or S-record), not a raw image; convert "
                 "it to a binary image first")
          .arg(a[0]);
    case Kind::ImageEmpty:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the image %1 has nothing to write (no non-zero byte in the blocks written)")
          .arg(a[0]);
    case Kind::HookNeeded:
      return QCoreApplication::translate("RunProblem", "%1 and %2 need %3").arg(a[0], a[1], a[2]);
  }
  return QString::fromStdString(english);
}

QString LaunchWords(const LaunchError& error) {
  return error.profile ? ProfileWords(*error.profile) : RunProblemWords(error.run, error.what());
}

}  // namespace uartburn::stationui
