/*
 * Loads and saves a station profile, an INI file with a [station] group, and compares the image
 * with the hash the profile pins. Loading works from the outside in: the file, the group, the
 * spelling of the keys, the window's own values, then the run's settings through the station
 * options' table, and last the setup as a whole. The first problem found is thrown, so a caller
 * gets no half-read setup. Saving settles what may not be stored before it touches the file.
 */
#include "stationui/station_profile.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <set>

#include "common/argument_reader.h"
#include "station/port_argument.h"
#include "stationui/trace_setup.h"
#ifdef UARTBURN_WITH_DATABASE
#include "database/conninfo.h"
#endif

namespace uartburn::stationui {
namespace {

const char* const Group = "station";
// The keys of the window's own; every other key is a setting of the station options' table.
const std::set<QString> WindowKeys = {"image", "image_sha256", "ports",
                                      "sound", "locked",       "ask_operator"};

// Takes lower-case digits only; LoadStationProfile trims and lower-cases the value first, so a
// hash typed in capitals still passes.
bool IsSha256(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Only an absent key gives the fallback. A present key with some other word, or with none, throws,
// so `locked=ture` cannot pass for an unlocked station. Case and outer blanks do not count: " Yes
// " reads as true.
bool Flag(const QSettings& settings, const QString& key, bool fallback, const std::string& path) {
  const QVariant value = settings.value(key);
  if (!value.isValid()) return fallback;
  const QString text = value.toString().trimmed().toLower();
  if (text == "true" || text == "1" || text == "yes") return true;
  if (text == "false" || text == "0" || text == "no") return false;
  throw ProfileError(
      ProfileError::Kind::BadFlag,
      path + ": " + key.toStdString() + " must be true or false, not '" + text.toStdString() + "'",
      {path, key.toStdString(), text.toStdString()});
}

// A value of one piece of text. INI splits an unquoted value at its commas, which would cut an
// operator's name or a command in pieces.
std::string Text(const QSettings& settings, const QString& key, const std::string& path) {
  const QVariant value = settings.value(key);
  // Absent and empty look the same to the caller, so one that needs the value tests for empty
  // text, as is done for image.
  if (!value.isValid()) return {};
  // `lot=A7, B2` arrives as a list of two strings, `lot="A7, B2"` as one.
  if (value.typeId() == QMetaType::QStringList) {
    throw ProfileError(
        ProfileError::Kind::Comma,
        path + ": " + key.toStdString() + " holds a comma; put the whole value in double quotes",
        {path, key.toStdString()});
  }
  return value.toString().toStdString();
}

// Text that is set but empty is still written here; SetText leaves it out.
void SetOptional(QSettings& settings, const QString& key, const std::optional<std::string>& text) {
  if (text) settings.setValue(key, QString::fromStdString(*text));
}

void SetText(QSettings& settings, const QString& key, const std::string& text) {
  if (!text.empty()) settings.setValue(key, QString::fromStdString(text));
}

}  // namespace

namespace {

// Adds the file's path to an error of the options' code. The second of `args` is the message
// without the path; `setting` is filled only from a PlanError and otherwise keeps its default.
ProfileError BadSetting(const std::string& path, const UsageError& e) {
  ProfileError error(ProfileError::Kind::BadSetting, path + ": " + e.what(), {path, e.what()});
  if (const auto* plan = dynamic_cast<const station::PlanError*>(&e)) error.setting = plan->problem;
  return error;
}

}  // namespace

StationSetup LoadStationProfile(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  // Comes first because isFile() is false for a missing path too, and QSettings takes a missing
  // file for empty settings without an error.
  if (!info.exists()) {
    throw ProfileError(
        ProfileError::Kind::Missing,
        "the profile " + path + " does not exist; save one from the set-up view (Save profile...)",
        {path});
  }
  if (!info.isFile()) {
    throw ProfileError(ProfileError::Kind::NotAFile,
                       "the profile " + path + " is not a regular file", {path});
  }
  // Tested before QSettings parses the file, so a huge file chosen by mistake is not read in.
  // Exactly 65536 bytes still pass.
  if (info.size() > MaxProfileBytes) {
    throw ProfileError(ProfileError::Kind::TooLarge,
                       "the profile " + path + " is larger than " +
                           std::to_string(MaxProfileBytes / 1024) + " KiB; it is not a profile",
                       {path, std::to_string(MaxProfileBytes / 1024)});
  }
  if (!info.isReadable()) {
    throw ProfileError(ProfileError::Kind::Unreadable, "the profile " + path + " cannot be read",
                       {path});
  }
  QSettings settings(info.absoluteFilePath(), QSettings::IniFormat);
  if (settings.status() != QSettings::NoError) {
    throw ProfileError(ProfileError::Kind::NotIni,
                       "the profile " + path + " is not an INI file with a [station] group",
                       {path});
  }
  if (!settings.childGroups().contains(Group)) {
    throw ProfileError(ProfileError::Kind::NoGroup,
                       "the profile " + path + " has no [station] group", {path});
  }
  settings.beginGroup(Group);
  // Every key is checked before a value is read: a misspelt `imgae=` is reported as an unknown
  // key, not as a missing image.
  for (const QString& key : settings.allKeys()) {
    if (!WindowKeys.count(key) && !station::IsStationSetting(key.toStdString())) {
      throw ProfileError(ProfileError::Kind::UnknownKey,
                         path + ": unknown key '" + key.toStdString() +
                             "' (see 'man uartburn-station' for the keys)",
                         {path, key.toStdString()});
    }
  }
  StationSetup setup;
  setup.imagePath = Text(settings, "image", path);
  if (setup.imagePath.empty()) {
    throw ProfileError(ProfileError::Kind::NoImage, path + ": no image= given", {path});
  }
  if (!settings.contains("image_sha256")) {
    throw ProfileError(ProfileError::Kind::NoHash,
                       path + ": no image_sha256= given: a profile pins its image by its " +
                           "SHA-256; save the profile again from the set-up view (Save profile...)",
                       {path});
  }
  const std::string sha =
      settings.value("image_sha256").toString().trimmed().toLower().toStdString();
  if (!IsSha256(sha)) {
    throw ProfileError(ProfileError::Kind::BadHash,
                       path + ": image_sha256 must be the image's SHA-256 as 64 hex digits",
                       {path});
  }
  setup.imageSha256 = sha;
  // A single port is stored as plain text and several as a list; toStringList() takes both. Blank
  // entries are skipped, so `ports=A, ,B` gives two ports, and a list of blanks ends as NoPorts
  // below.
  for (const QString& port : settings.value("ports").toStringList()) {
    if (port.trimmed().isEmpty()) continue;
    const std::string given = port.trimmed().toStdString();
    if (const std::string problem = station::PortArgumentProblem(given); !problem.empty()) {
      throw ProfileError(ProfileError::Kind::BadSetting, path + ": ports " + problem,
                         {path, "ports " + problem});
    }
    setup.ports.push_back(given);
  }
  if (setup.ports.empty()) {
    throw ProfileError(ProfileError::Kind::NoPorts, path + ": no ports= given", {path});
  }
  setup.sound = Flag(settings, "sound", true, path);
  setup.locked = Flag(settings, "locked", false, path);
  setup.askOperator = Flag(settings, "ask_operator", false, path);
  // The station's settings through the options' own table: a key is checked as its option is.
  try {
    for (const QString& key : settings.allKeys()) {
      const std::string name = key.toStdString();
      // What is skipped here are the window's own keys, read above; the check at the top has
      // already refused unknown ones.
      if (!station::IsStationSetting(name)) continue;
      // A flag is said in the profile's words (true, yes, 1...).
      const std::string text = name == "on_result_required"
                                   ? (Flag(settings, key, false, path) ? "true" : "false")
                                   : Text(settings, key, path);
      station::ReadStationSetting(name, text, setup);
    }
  } catch (const UsageError& e) {
    throw BadSetting(path, e);
  }
  try {
    // Runs after the loop, so it sees all the settings applied, whatever their order in the file.
    CheckTraceSetup(setup, SettingNames::ProfileKeys);
  } catch (const UsageError& e) {
    throw BadSetting(path, e);
  }
  return setup;
}

// Replaces what the file held. Both refusals come before QSettings is opened on the path, so they
// leave an existing profile as it was.
void SaveStationProfile(const std::string& path, const StationSetup& setup) {
  if (!setup.imageSha256) {
    throw ProfileError(ProfileError::Kind::NeedsHash, "a profile needs the image's SHA-256");
  }
#ifdef UARTBURN_WITH_DATABASE
  // A profile is read by anyone at the bench: a password goes to ~/.pgpass or a service file.
  if (setup.database && database::RedactConninfo(*setup.database) != *setup.database) {
    // A password is recognised by RedactConninfo changing the string. The message does not quote
    // the string, which would put the password on the screen.
    const std::string problem =
        "database holds a password; put it in ~/.pgpass or a service file, not in a profile";
    ProfileError error(ProfileError::Kind::BadSetting, path + ": " + problem, {path, problem});
    error.setting = {station::RunProblem::Kind::DatabasePassword, {"database"}};
    throw error;
  }
#endif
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
    // Written even when false: a missing `sound` loads as true, so leaving it out would turn the
    // beeps back on. `ask_operator` can be left out below, since its absence loads as false.
    settings.setValue("sound", setup.sound);
    settings.setValue("locked", setup.locked);
    // The run's own settings only where given: a profile holds no more than was chosen.
    SetOptional(settings, "operator", setup.operatorName);
    SetOptional(settings, "lot", setup.lot);
    SetOptional(settings, "work_order", setup.workOrder);
    if (setup.askOperator) settings.setValue("ask_operator", true);
    if (setup.count > 0) settings.setValue("count", setup.count);
    SetText(settings, "serial_at", setup.serialAt);
    SetText(settings, "serial_format", setup.serialFormat);
    SetText(settings, "serial_start", setup.serialStart);
    SetText(settings, "serial_end", setup.serialEnd);
    SetText(settings, "serial_list", setup.serialList);
    SetText(settings, "serial_state", setup.serialState);
    // The connection string as given (a service name, not a password: the read-me says so).
    SetOptional(settings, "database", setup.database);
    SetText(settings, "serial_pool", setup.serialPool);
    if (setup.serialLease > 0) settings.setValue("serial_lease", setup.serialLease);
    if (!setup.onResult.empty()) {
      settings.setValue("on_result", QString::fromStdString(setup.onResult));
      settings.setValue("on_result_timeout", setup.onResultTimeoutSeconds);
      settings.setValue("on_result_required", setup.onResultRequired);
    }
    settings.endGroup();
    // setValue() changes only what is in memory; sync() writes the file now, so that status() can
    // report a failed write while there is still a caller to throw to.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
      throw ProfileError(ProfileError::Kind::CannotWrite,
                         "cannot write the profile " + path + "; choose a folder you may write to",
                         {path});
    }
  }
}

void CheckProfileImage(const StationSetup& setup, const std::string& actualSha256) {
  // A setup without a hash has nothing to compare and passes. The comparison is of exact text: a
  // loaded hash is in lower case, so `actualSha256` has to be as well.
  if (!setup.imageSha256 || *setup.imageSha256 == actualSha256) return;
  throw ProfileError(ProfileError::Kind::ImageChanged,
                     "the image " + setup.imagePath +
                         " is not the one of the profile: its SHA-256 is " + actualSha256 +
                         ", the profile expects " + *setup.imageSha256 +
                         "; put the right image in place or save the profile again",
                     {setup.imagePath, actualSha256, *setup.imageSha256});
}

}  // namespace uartburn::stationui
