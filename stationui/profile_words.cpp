#include "stationui/profile_words.h"

#include <QCoreApplication>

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
      return QCoreApplication::translate("Profile", "%1: %2").arg(a[0], a[1]);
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

}  // namespace uartburn::stationui
