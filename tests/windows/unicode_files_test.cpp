// Text outside ASCII through the Windows programs' files and command lines, whatever the system's
// code page: run once on a Chinese locale (936) and once on a Western one (1252), where each
// has characters the other's code page cannot hold.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/native_text.h"
#include "common/wide_text_windows.h"
#include "download/image_checks.h"
#include "download/image_file.h"
#include "station/file_lock.h"
#include "station/host_files.h"
#include "station/serial_source.h"

namespace uartburn {
namespace {

// Chinese (not in 1252), a Euro sign (not in 936), a Latin letter with a diacritic (not in 936).
const std::string Folder = "固件 目录 €uro café";
const std::string Operator = "张三";
// Mixes ë with Chinese, so neither 936 nor 1252 holds the whole text.
const std::string Lot = "Zoë-批次";

// GetTempPathW gives the length without the ending null and a path that ends in a backslash, so a
// folder name can be appended directly.
std::string TemporaryFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  return Utf8FromWide(std::wstring(buffer, length));
}

// Opens by wide name in binary mode, so line ends come back as stored. A file that cannot be
// opened yields a text with its path, which then shows up in the failed comparison.
std::string ReadWhole(const std::string& path) {
  std::FILE* file = _wfopen(WideFromUtf8(path).c_str(), L"rb");
  if (file == nullptr) return "<cannot open " + path + ">";
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

void WriteWhole(const std::string& path, const std::string& bytes) {
  std::FILE* file = _wfopen(WideFromUtf8(path).c_str(), L"wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

class UnicodeFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The locale the test was started for is the one in force: else it would prove nothing.
    if (const char* expected = std::getenv("UARTBURN_EXPECT_ACP")) {
      // Compared as decimal text, such as "936"; with the variable unset, the tests run under
      // whatever code page is in force.
      ASSERT_EQ(std::to_string(GetACP()), expected) << "the Wine locale did not take effect";
    }
    // The process id keeps runs that overlap in separate folders.
    folder = TemporaryFolder() + Folder + " " + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(folder).c_str(), nullptr)) << GetLastError();
  }
  void TearDown() override {
    // With an error code, remove_all reports a failed deletion here instead of throwing out of the
    // teardown.
    std::error_code ignored;
    std::filesystem::remove_all(NativePath(folder), ignored);
  }
  std::string folder;
};

TEST_F(UnicodeFilesTest, AnImageUnderAUnicodeFolderIsReadWhole) {
  std::string bytes(4096 * 13, '\0');
  // The step of 7 is odd, so any 256 bytes in a row hold each byte value once: 1, 8, 15 and so on,
  // wrapping from 253 to 4. Nulls, line ends and 0x1A are among them, so a read in text mode would
  // show.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 1);
  const std::string image = folder + "\\映像 文件.bin";
  WriteWhole(image, bytes);
  const FirmwareImage loaded = LoadFirmwareImage(image, false);
  EXPECT_EQ(std::string(loaded.bytes.begin(), loaded.bytes.end()), bytes);
}

TEST_F(UnicodeFilesTest, AMissingFolderIsNamedInUtf8WithBackslashes) {
  try {
    // Only 没有 is missing, since SetUp made its parent. The path is given with forward slashes,
    // while the message must show the folder with backslashes.
    LoadFirmwareImage(folder + "/没有/映像.bin", false);
    FAIL() << "a missing image was read";
  } catch (const std::exception& e) {
    const std::string message = e.what();
    EXPECT_TRUE(IsUtf8(message)) << message;
    EXPECT_NE(message.find("(there is no folder " + folder + "\\没有)"), std::string::npos)
        << message;
  }
}

TEST_F(UnicodeFilesTest, LogStateAndLockFilesTakeUnicodeNames) {
  const std::string log = folder + "\\记录 €.jsonl";
  const std::string line = "{\"operator\":\"" + Operator + "\",\"lot\":\"" + Lot + "\"}\n";
  EXPECT_EQ(station::AppendLineDurably(log, line), "");
  // The same line again: the second append must keep the first.
  EXPECT_EQ(station::AppendLineDurably(log, line), "");
  EXPECT_EQ(ReadWhole(log), line + line);
  EXPECT_EQ(station::KindOfPath(log), station::PathKind::RegularFile);
  EXPECT_EQ(station::KindOfPath(folder), station::PathKind::Directory);
  // The extra "\.\" spells the same path differently, so comparing the two as text would not be
  // enough.
  EXPECT_TRUE(station::SameFile(log, folder + "\\.\\记录 €.jsonl"));

  const std::string state = folder + "\\序列 ë.state";
  EXPECT_EQ(station::ReplaceFileDurably(state, "one\n"), "");
  // The target exists this time, and its old content must be gone afterwards.
  EXPECT_EQ(station::ReplaceFileDurably(state, "two\n"), "");
  EXPECT_EQ(ReadWhole(state), "two\n");
  { station::FileLock lock(state + ".lock"); }
  // The lock object is already destroyed here, yet its file stays on disk.
  EXPECT_EQ(station::KindOfPath(state + ".lock"), station::PathKind::RegularFile);

  const std::string absolute = station::AbsolutePath(log);
  EXPECT_EQ(absolute, log);
}

TEST_F(UnicodeFilesTest, SerialValuesComeFromAUnicodeListAndState) {
  station::SerialSettings settings;
  settings.format = station::ParseSerialFormat("u32le");
  settings.offset = 0x3000;
  settings.listPath = folder + "\\序列号 清单.txt";
  settings.statePath = folder + "\\序列号 ë.state";
  WriteWhole(settings.listPath, "17\n18\n");
  station::SerialSource source(settings);
  const std::optional<station::SerialValue> first = source.Take();
  ASSERT_TRUE(first);
  // The list's first line is the first value taken.
  EXPECT_EQ(first->value, 17u);
  EXPECT_EQ(station::KindOfPath(settings.statePath), station::PathKind::RegularFile);
}

TEST_F(UnicodeFilesTest, ACommandLineReachesTheProgramAsUtf8) {
  const std::string out = folder + "\\参数 é.txt";
  // Each path is quoted because it holds spaces. The program's own name comes first, then the
  // output file, then the arguments it is to write back.
  const std::wstring line = L"\"" + WideFromUtf8(UARTBURN_PRINT_ARGUMENTS) + L"\" \"" +
                            WideFromUtf8(out) + L"\" --operator \"" + WideFromUtf8(Operator) +
                            L"\" \"--lot=" + WideFromUtf8(Lot) + L"\" \"" +
                            WideFromUtf8(folder + "\\映像 文件.bin") + L"\"";
  // CreateProcessW may write into the command line it is given, so it gets a modifiable copy.
  std::wstring mutableLine = line;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process))
      << GetLastError();
  WaitForSingleObject(process.hProcess, 30000);
  // Starts at a value other than 0, so a failed query cannot pass for success; a child still
  // running after the 30 seconds reports STILL_ACTIVE, which is not 0 either.
  DWORD code = 99;
  GetExitCodeProcess(process.hProcess, &code);
  // Both handles belong to this process and are closed before the assertion that may leave the
  // test.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ASSERT_EQ(code, 0u);
  EXPECT_EQ(ReadWhole(out),
            "--operator\n" + Operator + "\n--lot=" + Lot + "\n" + folder + "\\映像 文件.bin\n");
}

TEST(UnicodeTextTest, AnotherProgramsOutputInTheOemCodePageBecomesUtf8) {
  // Text the OEM code page holds (a console program's output in its own console).
  const UINT oem = GetOEMCP();
  // Each choice gives bytes that are not UTF-8. In 936, 张 is D5 C5, and C5 cannot follow the lead
  // byte D5; in 437 or 850, ë is a lone 89, a continuation byte with no lead.
  const std::wstring text = oem == 936 ? L"\u5F20\u4E09 failed" : L"Zo\u00EB failed";
  // The first call only measures. As the text's length is passed, no ending null is counted, and
  // the string gets exactly the converted bytes.
  const int size = WideCharToMultiByte(oem, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                       0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(oem, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  ASSERT_FALSE(IsUtf8(bytes)) << "the case needs bytes that are not UTF-8";
  EXPECT_EQ(Utf8FromProgramOutput(bytes), Utf8FromWide(text));
  // Text that is already UTF-8 must pass through unchanged, not be converted a second time.
  EXPECT_EQ(Utf8FromProgramOutput(Operator + " ok"), Operator + " ok");
}

TEST(UnicodeTextTest, SystemErrorsAreUtf8WithTheirCode) {
  // ERROR_FILE_NOT_FOUND is 2, hence the "(error 2)" looked for below.
  const std::string text = Win32ErrorText(ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(IsUtf8(text)) << text;
  EXPECT_NE(text.find("(error 2)"), std::string::npos) << text;
  EXPECT_GT(text.size(), std::string("(error 2)").size()) << "no system text: " << text;
}

}  // namespace
}  // namespace uartburn
