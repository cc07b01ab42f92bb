/*
 * Turns an error's kind and string arguments into one sentence in the window's language. Two
 * switches, one for profiles and one for runs, pick a translated sentence by kind and fill its
 * numbered places from the arguments by position alone, so the code that raises an error and the
 * case here must agree on the order. UsageWords() and LaunchWords() look at which error they were
 * given and pass it on; ProfileWords() does the same for a bad setting within a profile. What no
 * case words falls back to English text that came with the error.
 */
#include "stationui/profile_words.h"

#include <QCoreApplication>
#include <QStringList>

#include "station/station_plan.h"
#include "stationui/status_words.h"
#include "stationui/system_error_words.h"

namespace uartburn::stationui {
// The switch has no default label, so a compiler that warns of unhandled enumerators points out a
// new kind without words. Unlike RunProblemWords(), nothing here asks whether the window is in
// English: an English window shows the sentences written below, not error.what().
QString ProfileWords(const ProfileError& error) {
  using Kind = ProfileError::Kind;
  // Padded to three entries, so that the cases can read a[0] to a[2] however many arguments the
  // error carries. A missing one leaves a gap in the sentence instead of an index past the end of
  // the list.
  QStringList a;
  for (const std::string& arg : error.args) a << QString::fromStdString(arg);
  while (a.size() < 3) a << QString();
  switch (error.kind) {
    // The English sentence, together with the context "Profile", is also the key under which Qt
    // looks up the translation. A word changed here but not in the translation files leaves the
    // sentence in English in the other languages. The sentences stand as literals because lupdate
    // collects them from the source.
    case Kind::Missing:
      return QCoreApplication::translate(
                 "Profile",
                 "the profile %1 does not exist; save one from the set-up view (Save profile…)")
          .arg(a[0]);
    case Kind::NotAFile:
      return QCoreApplication::translate("Profile", "the profile %1 is not a regular file")
          .arg(a[0]);
    // a[1] is printed as it comes, so the error has to carry the limit in KiB already, not in
    // bytes.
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
    // One arg() call with several strings fills all places in a single pass, so a path that itself
    // holds "%2" stays as it is. With chained calls, a profile named "a%2.ini" would get the
    // setting's name put into its path.
    case Kind::BadFlag:
      return QCoreApplication::translate("Profile", "%1: %2 must be true or false, not '%3'")
          .arg(a[0], a[1], a[2]);
    case Kind::Comma:
      return QCoreApplication::translate(
                 "Profile", "%1: %2 holds a comma; put the whole value in double quotes")
          .arg(a[0], a[1]);
    // The profile's path goes in front of the setting's own sentence. args[1] is that problem's
    // English message; the size is tested on error.args because a is padded and would hide that it
    // is missing. With an empty message RunProblemWords() skips its English shortcut and words the
    // problem by its kind.
    case Kind::BadSetting:
      return QCoreApplication::translate("Profile", "%1: %2")
          .arg(a[0], RunProblemWords(error.setting, error.args.size() > 1 ? error.args[1] : ""));
    case Kind::NeedsHash:
      return QCoreApplication::translate("Profile", "a profile needs the image's SHA-256");
    case Kind::CannotWrite:
      return QCoreApplication::translate(
                 "Profile", "cannot write the profile %1; choose a folder you may write to")
          .arg(a[0]);
    // The order is image, hash found, hash expected: {"fw.bin", "aa", "bb"} reads "its SHA-256 is
    // aa, the profile expects bb". Swapped arguments would still give a fluent sentence, with the
    // two hashes the wrong way round.
    case Kind::ImageChanged:
      return QCoreApplication::translate(
                 "Profile",
                 "the image %1 is not the one of the profile: its SHA-256 is %2, the profile "
                 "expects %3; put the right image in place or save the profile again")
          .arg(a[0], a[1], a[2]);
  }
  // Reached only with a kind that has no case above, since each case returns.
  return QString::fromStdString(error.what());
}

namespace {

// Which of the two serial files a problem names.
QString SerialFile(const QString& which) {
  // Only the exact word "list" means the serial list; any other text, an empty one included, is
  // worded as the state file.
  return which == "list" ? QCoreApplication::translate("RunProblem", "the serial list")
                         : QCoreApplication::translate("RunProblem", "the serial state file");
}

}  // namespace

// `english` is the ready message for the same problem. It is what an English window shows, and the
// last resort where the switch has no words; an empty one means the caller has none, and then the
// switch words the problem in English too.
QString RunProblemWords(const station::RunProblem& problem, const std::string& english) {
  using Kind = station::RunProblem::Kind;
  // In English the message itself, as the terminal says it, with all it names.
  if (WindowInEnglish() && !english.empty()) return QString::fromStdString(english);
  // Padded to four here, not three, because cases such as SerialPlacement and SerialValueBytes
  // read a[3].
  QStringList a;
  for (const std::string& arg : problem.args) a << QString::fromStdString(arg);
  while (a.size() < 4) a << QString();
  switch (problem.kind) {
    // Other has no sentence of its own, so it leaves the switch for the English text at the end. A
    // caller that passes Other with an empty `english` gets an empty string back.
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
    // The two ports as given come first, then the device both lead to: {"A", "B", "C"} reads "the
    // ports A and B are the same device (C)".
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
    // Both bounds come with the error here. BadSeconds and BadText take only the upper one from
    // it; their lower bound is part of the sentence.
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
    // a[1] is a system error number written as text. toInt() gives 0 for text that is no number
    // and for the empty padding, so an error without a usable number gets the sentence without a
    // reason rather than the words for error 0.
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
    // Only the size found comes from the error. The limit is written out, 128 x 1024 = 131072, so
    // a change of the limit has to change this sentence and its translations as well.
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
    case Kind::UnknownOption:
      return QCoreApplication::translate("RunProblem", "unknown option %1").arg(a[0]);
    case Kind::MissingValue:
      return QCoreApplication::translate("RunProblem", "%1 needs a value").arg(a[0]);
    case Kind::TakesNoValue:
      return QCoreApplication::translate("RunProblem", "%1 takes no value").arg(a[0]);
    case Kind::GivenTwice:
      return QCoreApplication::translate("RunProblem", "%1 is given twice; give it once").arg(a[0]);
    // The sentence uses its places out of order: the value given is the second argument, the
    // choices are the third. {"X", "red", "a, b"} reads "X takes one of a, b, not 'red'".
    case Kind::BadChoice:
      return QCoreApplication::translate("RunProblem", "%1 takes one of %3, not '%2'")
          .arg(a[0], a[1], a[2]);
    case Kind::ProfileWithSettings:
      return QCoreApplication::translate(
          "RunProblem",
          "--profile holds the ports, the image and the settings; give none of them beside it");
    case Kind::NoPortGiven:
      return QCoreApplication::translate("RunProblem", "no --port given; give at least one port");
    // a[0] is the number of images given, so the same sentence serves none ("not 0") and too many
    // ("not 2").
    case Kind::ImageCount:
      return QCoreApplication::translate("RunProblem", "exactly one image file is needed, not %1")
          .arg(a[0]);
    case Kind::BadPort:
      return QCoreApplication::translate("RunProblem",
                                         "%1 '%2' is no port: give the port's name or path as it "
                                         "is, without control characters")
          .arg(a[0], a[1]);
    case Kind::SettingNeeds:
      return QCoreApplication::translate("RunProblem", "%1: give %2 as well").arg(a[0], a[1]);
    case Kind::SettingNeedsOne:
      return QCoreApplication::translate("RunProblem", "%1 needs either %2 or %3")
          .arg(a[0], a[1], a[2]);
    case Kind::SettingsExclusive:
      return QCoreApplication::translate("RunProblem", "give either %1 or %2, not both")
          .arg(a[0], a[1]);
    case Kind::BadOffset:
      return QCoreApplication::translate("RunProblem",
                                         "%1 needs a flash offset (decimal or 0x hex), not '%2'")
          .arg(a[0], a[1]);
    // Position and size of the value, then the first and last block allowed: {"0x400", "4", "1",
    // "9"} reads "at 0x400 (4 bytes) must lie in blocks 1 to 9".
    case Kind::SerialPlacement:
      return QCoreApplication::translate("RunProblem",
                                         "the serial value at %1 (%2 bytes) must lie in blocks %3 "
                                         "to %4, the only ones a download writes")
          .arg(a[0], a[1], a[2], a[3]);
    // a[1] names the state file's own setting, a[2] the one beside whose file the state is kept
    // otherwise; either of them is enough.
    case Kind::SerialStateNeeded:
      return QCoreApplication::translate("RunProblem",
                                         "%1 needs %2 (or %3, beside which the state is kept): "
                                         "without it a value could go into two boards")
          .arg(a[0], a[1], a[2]);
    case Kind::SerialStateShared:
      return QCoreApplication::translate(
                 "RunProblem",
                 "%1 %2 is also the log or the serial list; give it a file of its own")
          .arg(a[0], a[1]);
    case Kind::SerialListIsLog:
      return QCoreApplication::translate("RunProblem",
                                         "%1 %2 is also %3; give the records a file of their own")
          .arg(a[0], a[1], a[2]);
    // The formats are listed in the sentence, not taken from the error, so a new format has to be
    // added here and in the translations.
    case Kind::BadSerialFormat:
      return QCoreApplication::translate(
                 "RunProblem",
                 "%1: unknown serial format '%2'; use u32le, u32be, u64le, ascii:N or hex:N")
          .arg(a[0], a[1]);
    // The lower bound 1 is part of the sentence; only the upper one, a[2], comes with the error.
    case Kind::SerialFormatWidth:
      return QCoreApplication::translate("RunProblem", "%1: the width in '%2' must be from 1 to %3")
          .arg(a[0], a[1], a[2]);
    case Kind::BadSerialValue:
      return QCoreApplication::translate("RunProblem",
                                         "%1 '%2' is no serial value (a decimal number or 0x hex)")
          .arg(a[0], a[1]);
    case Kind::SerialValueTooLarge:
      return QCoreApplication::translate("RunProblem",
                                         "%1 %2 does not fit the serial format (at most %3)")
          .arg(a[0], a[1], a[2]);
    // The size found comes before the size wanted: {"X", "0102", "2", "4"} reads "X '0102' has 2
    // bytes; the serial format takes 4".
    case Kind::SerialValueBytes:
      return QCoreApplication::translate("RunProblem",
                                         "%1 '%2' has %3 bytes; the serial format takes %4")
          .arg(a[0], a[1], a[2], a[3]);
    // Two pairs of setting and value, the end's pair first: {"E", "5", "S", "10"} reads "E 5 is
    // below S 10".
    case Kind::SerialEndBelowStart:
      return QCoreApplication::translate(
                 "RunProblem", "%1 %2 is below %3 %4; the range runs from the start up to the end")
          .arg(a[0], a[1], a[2], a[3]);
    case Kind::NoDatabaseClient:
      return QCoreApplication::translate("RunProblem", "%1: this build has no database client")
          .arg(a[0]);
    // In this case and the next two the path is the first argument and the word for SerialFile()
    // the second, while the sentence names the kind of file first. Hence a[1] goes into %1 and
    // a[0] into %2.
    case Kind::SerialFileNotAFile:
      return QCoreApplication::translate("RunProblem",
                                         "%1 %2 is not a regular file; give the path of a file")
          .arg(SerialFile(a[1]), a[0]);
    case Kind::SerialFileUnreadable:
      return QCoreApplication::translate("RunProblem",
                                         "%1 %2 cannot be read; check its permissions")
          .arg(SerialFile(a[1]), a[0]);
    // The limit is the third argument: {"s.txt", "list", "4096"} reads "the serial list s.txt is
    // larger than 4096 bytes".
    case Kind::SerialFileTooLarge:
      return QCoreApplication::translate("RunProblem",
                                         "%1 %2 is larger than %3 bytes; is it the right file?")
          .arg(SerialFile(a[1]), a[0], a[2]);
    case Kind::SerialStateLink:
      return QCoreApplication::translate("RunProblem",
                                         "the serial state file %1 is a symbolic link to nothing; "
                                         "give the state file itself")
          .arg(a[0]);
    case Kind::SerialListMissing:
      return QCoreApplication::translate("RunProblem", "the serial list %1 does not exist")
          .arg(a[0]);
    case Kind::SerialListBadLine:
      return QCoreApplication::translate(
                 "RunProblem", "the serial list %1, line %2: '%3' is no serial value of the format")
          .arg(a[0], a[1], a[2]);
    // a[1] and a[2] are the two lines that hold the same value, so the operator can compare them
    // without searching the list.
    case Kind::SerialListRepeat:
      return QCoreApplication::translate("RunProblem",
                                         "the serial list %1 gives one value on lines %2 and %3; "
                                         "every value goes into one board only")
          .arg(a[0], a[1], a[2]);
    case Kind::SerialListChanged:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the serial list %1 is not the one the state file %2 counts: values given out "
                 "have changed; only append to a list, or give a new list a state file of its own")
          .arg(a[0], a[1]);
    // The highest value in the log is named so that the operator can tell a lost state file from a
    // log that belongs to other boards.
    case Kind::SerialStateMissing:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the serial state file %1 is missing, but the log %2 already holds values this "
                 "run would give again (the highest: %3); put the state file back")
          .arg(a[0], a[1], a[2]);
    case Kind::SerialStateUnsaved:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the serial state file %1 cannot be saved; check its folder and the free space")
          .arg(a[0]);
    case Kind::SerialStateMoved:
      return QCoreApplication::translate("RunProblem",
                                         "the serial state file %1 was moved or removed while the "
                                         "station runs; put it back")
          .arg(a[0]);
    case Kind::SerialStateReplaced:
      return QCoreApplication::translate("RunProblem",
                                         "the serial state file %1 was replaced by another file; "
                                         "put the station's own state file back")
          .arg(a[0]);
    // The version in the file comes before the one last written: {"s", "7", "9"} reads "version 7;
    // the stations have written 9", so two values are told apart by order alone.
    case Kind::SerialStateOlder:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the serial state file %1 was replaced by an older copy (version %2; the stations "
                 "have written %3); put the latest state file back")
          .arg(a[0], a[1], a[2]);
    case Kind::SerialStateEdited:
      return QCoreApplication::translate("RunProblem",
                                         "the serial state file %1 was edited while the station "
                                         "runs; put the station's own state file back")
          .arg(a[0]);
    case Kind::SerialStateDamaged:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the serial state file %1 is damaged; give this run a state file of its own")
          .arg(a[0]);
    case Kind::SerialStateForeign:
      return QCoreApplication::translate("RunProblem",
                                         "%1 is not a serial state file of this tool; give this "
                                         "run a state file of its own")
          .arg(a[0]);
    case Kind::SerialStateOtherKind:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the serial state file %1 counts another kind of values (a range, not a list, or "
                 "the other way round); give this run a state file of its own")
          .arg(a[0]);
    case Kind::SerialLockFailed:
      return QCoreApplication::translate("RunProblem",
                                         "the lock file %1 of the serial state cannot be taken; "
                                         "check its folder and its permissions")
          .arg(a[0]);
    case Kind::SerialLogUnreadable:
      return QCoreApplication::translate(
                 "RunProblem", "the log %1 cannot be read to see which serial values it holds")
          .arg(a[0]);
    // The bounds come first and the state file last, unlike the cases above, where the file is
    // a[0]: {"1", "999", "s"} reads "the range 1 to 999 (state file s)".
    case Kind::SerialRangeUsedUp:
      return QCoreApplication::translate("RunProblem",
                                         "no serial value left: the range %1 to %2 (state file %3) "
                                         "is used up; set the next range")
          .arg(a[0], a[1], a[2]);
    // a[0] is the list and a[1] its count, though the sentence names the count first: {"l.txt",
    // "500"} reads "all 500 values of the list l.txt". The numbers on the places also let a
    // translation choose its own order.
    case Kind::SerialListUsedUp:
      return QCoreApplication::translate("RunProblem",
                                         "no serial value left: all %2 values of the list %1 are "
                                         "given out; append values to it")
          .arg(a[0], a[1]);
    case Kind::SerialPoolUsedUp:
      return QCoreApplication::translate("RunProblem",
                                         "no serial value left: the pool %1 of the line database "
                                         "is used up; add values to it")
          .arg(a[0]);
    case Kind::SerialPoolAway:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the line database cannot be reached and no value of the pool %1 is in hand; "
                 "check the network and the database")
          .arg(a[0]);
    // %3, the pool's format, stands twice in the sentence, and arg() fills both: {"u32le", "P",
    // "u64le"} ends in "the pool P (u64le); give u64le or leave the format out".
    case Kind::SerialPoolFormat:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the serial format %1 is not the format of the pool %2 (%3); give %3 or leave the "
                 "format out")
          .arg(a[0], a[1], a[2]);
    // A download leaves out a block without a non-zero byte, so a value placed in such a block
    // would not reach the board. ImageEmpty rests on the same rule, there for the whole image.
    case Kind::SerialUnwritable:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the serial value %1 cannot be written: the rest of its block %2 is empty, so a "
                 "download skips the block; put the value where its block has a non-zero byte")
          .arg(a[0], a[1]);
    case Kind::HookProgram:
      return QCoreApplication::translate("RunProblem",
                                         "the result hook's program %1 cannot be run (missing, not "
                                         "a file or not executable); give its path")
          .arg(a[0]);
    // The database kinds are kept apart by what the operator has to do: check the network, the
    // login, the certificate or the role. Worded as one, they would send the operator to the wrong
    // place. a[0] says which database is meant, down to DatabaseSchemaBroken.
    case Kind::DatabaseUnreachable:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the line database (%1) cannot be reached; check the network, the server and the "
                 "connection string")
          .arg(a[0]);
    case Kind::DatabaseLoginRefused:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the line database (%1) refuses the login; check the user, its password (in "
                 "~/.pgpass) and the server's pg_hba.conf")
          .arg(a[0]);
    case Kind::DatabaseTls:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the line database (%1) refuses the TLS connection that sslmode asks for; check "
                 "the server's certificate and the CA file (sslrootcert)")
          .arg(a[0]);
    case Kind::DatabaseRights:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the line database (%1) does not let this login do it; give the login the "
                 "station role")
          .arg(a[0]);
    case Kind::DatabaseSlow:
      return QCoreApplication::translate(
                 "RunProblem", "the line database (%1) answers too slowly; check the server")
          .arg(a[0]);
    // No version was found, so a[1] is the one this program knows. In the next two cases a[1] is
    // the version found and the program's own moves to a[2].
    case Kind::DatabaseSchemaMissing:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the line database (%1) holds no uartburn schema (this program knows version "
                 "%2); set it up with uartburn-cli --database CONNINFO --db-setup")
          .arg(a[0], a[1]);
    // Found 3 and known 4: the database is behind, and setting it up again brings it forward.
    case Kind::DatabaseSchemaOlder:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the line database (%1) holds uartburn schema version %2; this program knows "
                 "version %3: upgrade it with uartburn-cli --database CONNINFO --db-setup")
          .arg(a[0], a[1], a[2]);
    // The same arguments as the older case but the opposite remedy: with 5 found and 4 known it is
    // the program that has to be replaced, not the schema.
    case Kind::DatabaseSchemaNewer:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the line database (%1) holds uartburn schema version %2; this program knows "
                 "version %3: use the uartburn that set it up, or a newer one")
          .arg(a[0], a[1], a[2]);
    case Kind::DatabaseSchemaBroken:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the line database (%1) lacks a table or function of its schema; set it up "
                 "again with uartburn-cli --database CONNINFO --db-setup")
          .arg(a[0]);
    case Kind::DatabaseNeeded:
      return QCoreApplication::translate(
                 "RunProblem", "%1 needs the line database: give %2 (or the environment's %3)")
          .arg(a[0], a[1], a[2]);
    case Kind::DatabaseEmpty:
      return QCoreApplication::translate(
                 "RunProblem", "%1 is empty; give a connection string such as service=line3")
          .arg(a[0]);
    case Kind::DatabasePassword:
      return QCoreApplication::translate(
                 "RunProblem",
                 "%1 holds a password; put it in ~/.pgpass or a service file, not in a profile")
          .arg(a[0]);
    // Here the pool is the first argument and the database the second, unlike the database cases
    // above, so the sentence opens with %2: {"P", "D"} reads "the line database (D) has no serial
    // pool named P".
    case Kind::SerialPoolMissing:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the line database (%2) has no serial pool named %1; create it with uartburn-cli "
                 "--db-setup --pool, or check the pool's name")
          .arg(a[0], a[1]);
    case Kind::SerialLeaseBroken:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the serial lease %1 is damaged; move it away only after checking that no board "
                 "holds its values")
          .arg(a[0]);
    case Kind::SerialLeaseUnsaved:
      return QCoreApplication::translate(
                 "RunProblem",
                 "the serial lease %1 cannot be saved; check its folder and the free space")
          .arg(a[0]);
    // The length and the characters allowed are written into the sentence; a change of the rule
    // for names has to reach this text and its translations.
    case Kind::PoolName:
      return QCoreApplication::translate(
                 "RunProblem",
                 "'%1' cannot be a pool's name: 1 to 64 letters, digits, '-', '_' and '.'")
          .arg(a[0]);
    // a[1] is passed over: %2 and %3 take a[2] and a[3]. {"P", "x", "500", "u32le"} reads "a pool
    // named P exists already (500 u32le values)".
    case Kind::PoolExists:
      return QCoreApplication::translate(
                 "RunProblem",
                 "a pool named %1 exists already (%2 %3 values); give the new one another name")
          .arg(a[0], a[2], a[3]);
    case Kind::PoolListTooLarge:
      return QCoreApplication::translate("RunProblem",
                                         "the serial list %1 is larger than %2 MiB; split it")
          .arg(a[0], a[1]);
    case Kind::SerialListEmpty:
      return QCoreApplication::translate("RunProblem", "the serial list %1 holds no value")
          .arg(a[0]);
    case Kind::PastLogNotAFile:
      return QCoreApplication::translate("RunProblem", "%1 is not a file; give a station's log")
          .arg(a[0]);
    case Kind::PastLogUnreadable:
      return QCoreApplication::translate("RunProblem", "the log %1 cannot be read").arg(a[0]);
    // Log, line, serial, then the pool's format. The line number points to the very record, as one
    // log can hold many serials.
    case Kind::PastLogSerialFormat:
      return QCoreApplication::translate(
                 "RunProblem", "the log %1, line %2: the serial %3 is not of the pool's format %4")
          .arg(a[0], a[1], a[2], a[3]);
  }
  // Reached for Other and for a kind without a case; the result is empty where the caller gave no
  // English text.
  return QString::fromStdString(english);
}

// error.run is read only where error.profile is unset, so a failure of the profile wins. Only the
// run's branch hands over what(), since ProfileWords() finds its English text in the profile error
// itself.
QString LaunchWords(const LaunchError& error) {
  return error.profile ? ProfileWords(*error.profile) : RunProblemWords(error.run, error.what());
}

// The sorting goes by the error's dynamic type, so the error has to arrive by reference, as main()
// catches it; a copy made as a plain UsageError would lose its kind and come out in English.
QString UsageWords(const UsageError& error) {
  using Kind = station::RunProblem::Kind;
  // The pointer form of dynamic_cast gives null for another type instead of throwing, so each test
  // simply falls through to the next.
  if (const auto* plan = dynamic_cast<const station::PlanError*>(&error)) {
    return RunProblemWords(plan->problem, plan->what());
  }
  if (const auto* argument = dynamic_cast<const ArgumentError*>(&error)) {
    // Everything other than MissingValue is worded as TakesNoValue, so a further kind of
    // ArgumentError needs a branch of its own here.
    const Kind kind = argument->kind == ArgumentError::Kind::MissingValue ? Kind::MissingValue
                                                                          : Kind::TakesNoValue;
    // The option becomes the only argument, a[0]: "--port" with MissingValue reads "--port needs a
    // value".
    return RunProblemWords({kind, {argument->option}}, argument->what());
  }
  // A plain UsageError carries no kind to choose words by, so its message stays in English in any
  // window language.
  return QString::fromStdString(error.what());
}

}  // namespace uartburn::stationui
