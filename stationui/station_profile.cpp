#include "stationui/station_profile.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <set>

#include "common/argument_reader.h"

namespace uartburn::stationui {
namespace {

const char* const Group = "station";
const std::set<QString> Keys = {"image",        "image_sha256", "ports", "log",   "settle",
                                "max_attempts", "station_id",   "sound", "locked"};

bool IsSha256(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool Flag(const QSettings& settings, const QString& key, bool fallback, const std::string& path) {
  const QVariant value = settings.value(key);
  if (!value.isValid()) return fallback;
  const QString text = value.toString().trimmed().toLower();
  if (text == "true" || text == "1" || text == "yes") return true;
  if (text == "false" || text == "0" || text == "no") return false;
  throw ProfileError(path + ": " + key.toStdString() + " must be true or false, not '" +
                     text.toStdString() + "'");
}

}  // namespace

StationSetup LoadStationProfile(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  if (!info.exists()) {
    throw ProfileError("the profile " + path +
                       " does not exist; save one from the set-up view (Save profile...)");
  }
  if (!info.isFile()) throw ProfileError("the profile " + path + " is not a regular file");
  if (info.size() > MaxProfileBytes) {
    throw ProfileError("the profile " + path + " is larger than " +
                       std::to_string(MaxProfileBytes / 1024) + " KiB; it is not a profile");
  }
  if (!info.isReadable()) throw ProfileError("the profile " + path + " cannot be read");
  QSettings settings(info.absoluteFilePath(), QSettings::IniFormat);
  if (settings.status() != QSettings::NoError) {
    throw ProfileError("the profile " + path + " is not an INI file with a [station] group");
  }
  if (!settings.childGroups().contains(Group)) {
    throw ProfileError("the profile " + path + " has no [station] group");
  }
  settings.beginGroup(Group);
  for (const QString& key : settings.allKeys()) {
    if (!Keys.count(key)) {
      throw ProfileError(path + ": unknown key '" + key.toStdString() +
                         "' (see 'man uartburn-station' for the keys)");
    }
  }
  StationSetup setup;
  setup.imagePath = settings.value("image").toString().toStdString();
  if (setup.imagePath.empty()) throw ProfileError(path + ": no image= given");
  const std::string sha =
      settings.value("image_sha256").toString().trimmed().toLower().toStdString();
  if (!IsSha256(sha)) {
    throw ProfileError(path + ": image_sha256 must be the image's SHA-256 as 64 hex digits");
  }
  setup.imageSha256 = sha;
  for (const QString& port : settings.value("ports").toStringList()) {
    if (!port.trimmed().isEmpty()) setup.ports.push_back(port.trimmed().toStdString());
  }
  if (setup.ports.empty()) throw ProfileError(path + ": no ports= given");
  setup.logPath = settings.value("log").toString().toStdString();
  try {
    if (settings.contains("settle")) {
      bool ok = false;
      setup.settleSeconds = settings.value("settle").toDouble(&ok);
      if (!ok) setup.settleSeconds = -1;
      CheckSettleSeconds("settle", setup.settleSeconds);
    }
    if (settings.contains("max_attempts")) {
      bool ok = false;
      const long attempts = settings.value("max_attempts").toString().toLong(&ok);
      CheckMaxAttempts("max_attempts", ok ? attempts : 0);
      setup.maxAttempts = static_cast<int>(attempts);
    }
  } catch (const UsageError& e) {
    throw ProfileError(path + ": " + e.what());
  }
  setup.stationId = settings.value("station_id").toString().toStdString();
  setup.sound = Flag(settings, "sound", true, path);
  setup.locked = Flag(settings, "locked", false, path);
  return setup;
}

void SaveStationProfile(const std::string& path, const StationSetup& setup) {
  if (!setup.imageSha256) throw ProfileError("a profile needs the image's SHA-256");
  {
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    settings.clear();  // the file holds this profile and nothing older
    settings.beginGroup(Group);
    settings.setValue("image", QString::fromStdString(setup.imagePath));
    settings.setValue("image_sha256", QString::fromStdString(*setup.imageSha256));
    QStringList ports;
    for (const std::string& port : setup.ports) ports << QString::fromStdString(port);
    settings.setValue("ports", ports);
    settings.setValue("log", QString::fromStdString(setup.logPath));
    settings.setValue("settle", setup.settleSeconds);
    settings.setValue("max_attempts", setup.maxAttempts);
    settings.setValue("station_id", QString::fromStdString(setup.stationId));
    settings.setValue("sound", setup.sound);
    settings.setValue("locked", setup.locked);
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError) {
      throw ProfileError("cannot write the profile " + path + "; choose a folder you may write to");
    }
  }
}

void CheckProfileImage(const StationSetup& setup, const std::string& actualSha256) {
  if (!setup.imageSha256 || *setup.imageSha256 == actualSha256) return;
  throw ProfileError("the image " + setup.imagePath +
                     " is not the one of the profile: its SHA-256 is " + actualSha256 +
                     ", the profile expects " + *setup.imageSha256 +
                     "; put the right image in place or save the profile again");
}

}  // namespace uartburn::stationui
