/*
 * Checks SHA-256 digests against known values, then the loading of a firmware image: which paths
 * and contents are refused, in what words, and which are accepted with warnings. The file tests
 * build their inputs in a folder of their own through the ImageFiles fixture, call
 * LoadFirmwareImage and look for a fragment of the error or warning text, so rewording a message
 * can break them. Cases that need POSIX permissions, FIFOs or device files are left out on
 * Windows.
 */
#include "download/image_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "download/sha256.h"
#include "tests/support/image_fixture.h"
#include "tests/support/test_folder.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "protocol/loader_protocol.h"
#endif

namespace uartburn {
namespace {

namespace fs = std::filesystem;

TEST(Sha256Hex, KnownDigests) {
  const auto text = [](const std::string& s) { return ByteString(s.begin(), s.end()); };
  EXPECT_EQ(Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex(text("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the length no longer fits the first last chunk.
  EXPECT_EQ(Sha256Hex(text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A million bytes are exactly 15625 chunks of 64, so the padding fills a chunk of its own.
  EXPECT_EQ(Sha256Hex(ByteString(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// More bytes follow after each Hex call, so reading the digest must leave the running state
// untouched.
TEST(Sha256Hex, InPiecesEachStartsDigestIsReadOnTheWay) {
  // Pieces that end inside a chunk, on its end, and that span several.
  const ByteString all = testing::RandomImage(1);
  // The cuts must ascend, since cut - at is unsigned. The first one adds zero bytes. 55 is the
  // longest message whose padding fits the same chunk (55 + 1 + 8 = 64); 56 needs a second.
  const std::size_t cuts[] = {0, 1, 55, 56, 63, 64, 65, 127, 128, 1000, 4096, all.size()};
  Sha256 digest;
  std::size_t at = 0;
  for (const std::size_t cut : cuts) {
    digest.Add(all.data() + at, cut - at);
    at = cut;
    EXPECT_EQ(digest.Hex(), Sha256Hex(ByteString(all.begin(), all.begin() + cut))) << cut;
  }
}

// Gives each test a fresh folder and removes it afterwards with everything written there.
class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override { dir = testing::FreshTestFolder("images"); }
  void TearDown() override { fs::remove_all(dir); }
  std::string File(const std::string& name, const ByteString& bytes) {
    const std::string path = (dir / name).string();
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before its path is returned. A name used twice replaces the old content; a name with a
    // folder in it needs that folder to exist.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  static ByteString Text(const std::string& s) { return ByteString(s.begin(), s.end()); }
  fs::path dir;
};

TEST_F(ImageFiles, OnlyAUsableImageGetsThrough) {
  ByteString one(uartburn::FlashSize, 0x00);
  // One nonzero byte in the first written block gives the colon case below something to write.
  one[uartburn::FirstBlock * uartburn::BlockSize] = 1;
  struct Case {
    const char* what;
    // Called when the loop reaches the case, so each file is made just before it is loaded.
    std::function<std::string()> make;
    bool allowEmpty;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"a raw image", [&] { return File("ok.bin", testing::RandomImage(1)); }, false, nullptr},
      {"missing", [&] { return (dir / "none.bin").string(); }, false, "No such file"},
      {"in a folder that is missing", [&] { return (dir / "gone" / "fw.bin").string(); }, false,
       "(there is no folder "},
#ifndef _WIN32
      {"a name too long", [&] { return (dir / std::string(300, 'n')).string(); }, false,
       "File name too long"},
      {"a file below a file", [&] { return File("plain", {1}) + "/fw.bin"; }, false,
       "Not a directory"},
#endif
      {"a directory", [&] { return dir.string(); }, false, "is a directory"},
      {"empty", [&] { return File("empty.bin", {}); }, false, "is empty"},
      {"empty, allowed", [&] { return File("empty.bin", {}); }, true, nullptr},
      {"only zeros where it is written",
       [&] {
         // Address 0x100 lies in block 0, so the file holds data although the blocks to be written
         // are all zero.
         ByteString b(uartburn::FlashSize, 0x00);
         b[0x100] = 0x42;  // below block 12 only
         return File("low.bin", b);
       },
       false, "has nothing to write"},
      {"Intel HEX",
       [&] {
         return File("fw.hex",
                     Text(":10010000214601360121470136007EFE09D2190140\r\n:00000001FF\r\n"));
       },
       false, "Intel HEX"},
      {"S-record",
       [&] { return File("fw.s19", Text("S00F000068656C6C6F202020202000003C\nS9030000FC\n")); },
       false, "S-record"},
      {"a raw image that starts with a colon byte",
       [&] {
         // A leading colon alone must not pass for Intel HEX: the 0x00 behind it is no hex digit.
         ByteString b = one;
         b[0] = ':';
         b[1] = 0x00;
         return File("colon.bin", b);
       },
       false, nullptr},
      {"over 16 MiB",
       [&] {
         const std::string path = File("huge.bin", {});
         fs::resize_file(path, MaxImageFileSize + 1);  // sparse: nothing is written
         return path;
       },
       false, "files over 16 MiB are refused"},
#ifndef _WIN32
      {"a FIFO",
       [&] {
         // A plain open for reading would wait for a writer that never comes, so the file type has
         // to be looked at first, or the test hangs.
         const std::string path = (dir / "fifo").string();
         mkfifo(path.c_str(), 0600);
         return path;
       },
       false, "not a regular file"},
      {"an endless device", [] { return std::string("/dev/zero"); }, false, "not a regular file"},
      {"a zero-size file that gives data", [] { return std::string("/proc/self/status"); }, false,
       "is not a regular firmware file: its size is 0 bytes, yet reading it gives data"},
#endif
  };
  for (const Case& c : cases) {
    const std::string path = c.make();
    if (c.error == nullptr) {
      EXPECT_NO_THROW(LoadFirmwareImage(path, c.allowEmpty)) << c.what;
      continue;
    }
    // An exception of another type is not caught here and fails the test as well.
    try {
      LoadFirmwareImage(path, c.allowEmpty);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const ImageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

#ifndef _WIN32
// What LoadFirmwareImage says to a user who is not root: root may enter any folder, so a test
// run as root asks in a child process that has become 'nobody'.
std::string ErrorForAUser(const std::string& path) {
  // Turns the outcome into text, which a child process can send through a pipe, unlike an
  // exception.
  auto error = [&]() -> std::string {
    try {
      LoadFirmwareImage(path, false);
      return "accepted";
    } catch (const ImageError& e) {
      return e.what();
    }
  };
  if (geteuid() != 0) return error();
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    // The group has to change first: once setuid has given up root, setgid would be refused.
    const std::string text = setgid(65534) == 0 && setuid(65534) == 0 ? error() : "setuid failed";
    const ssize_t ignored = write(out[1], text.data(), text.size());
    (void)ignored;
    // Skips the exit handlers and buffered output inherited from the test process, which could
    // otherwise run or print twice.
    _exit(0);
  }
  // As long as the parent holds a write end, read never reports the end of the data and the loop
  // below would wait forever.
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(out[0]);
  // Waiting comes after the pipe is drained: a child blocked on a full pipe would never exit.
  waitpid(child, nullptr, 0);
  return text;
}

TEST_F(ImageFiles, ARefusedReadNamesWhatRefusedIt) {
  const fs::path locked = dir / "locked";
  fs::create_directories(locked);
  const std::string inLocked = File("locked/fw.bin", testing::RandomImage(1));
  const std::string unreadable = File("unreadable.bin", testing::RandomImage(1));
  // In a run as root these modes are enough, since they give nothing to users other than the
  // owner. Both files are written beforehand, while their folders can still be entered.
  chmod(locked.c_str(), 0700);
  chmod(unreadable.c_str(), 0600);
  // Owned by root, or without any permission for its owner: either way not this user's.
  if (geteuid() != 0) {
    chmod(locked.c_str(), 0000);
    chmod(unreadable.c_str(), 0000);
  }
  const std::string folder = ErrorForAUser(inLocked);
  EXPECT_NE(folder.find("cannot read " + inLocked +
                        ": Permission denied (this user may not "
                        "enter the folder " +
                        locked.string()),
            std::string::npos)
      << folder;
  // This file lies outside the locked folder, so its own mode is what stops the read.
  const std::string file = ErrorForAUser(unreadable);
  EXPECT_NE(file.find("Permission denied (the file's permissions do not let this user read it)"),
            std::string::npos)
      << file;
  chmod(locked.c_str(), 0700);  // so that the folder can be removed
}

TEST(ReadImageFile, StopsAtSixteenMebibytes) {
  try {
    // /dev/zero never ends, so a limit on the bytes actually read has to stop this; a size asked
    // for beforehand would not.
    ReadImageFile("/dev/zero");
    ADD_FAILURE() << "read without end";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("gives more than 16 MiB"), std::string::npos) << e.what();
  }
}
#endif

TEST(ShownPath, AHugePathShowsItsEnds) {
  // 1 + 5000 + 7 characters make the 5008 expected in the shortened text.
  const std::string path = "/" + std::string(5000, 'a') + "/fw.bin";
  const std::string shown = ShownPath(path);
  EXPECT_LT(shown.size(), 200u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(shown.rfind("/aaa", 0), 0u);
  EXPECT_NE(shown.find("a/fw.bin (5008 characters)"), std::string::npos) << shown;
  EXPECT_EQ(ShownPath("/tmp/fw.bin"), "/tmp/fw.bin");
}

TEST_F(ImageFiles, BytesThatAreNotWrittenAreNamedAndTheRestGoesOn) {
  // Blocks are 1024 bytes, so block 12 starts at 0x3000 and the byte at 0x3005 is the only one to
  // be written. The others fall in three unwritten ranges. Each warning runs from the first to the
  // last nonzero byte of its range, as 0x10 and 0x2FFF show.
  ByteString b(uartburn::FlashSize + 100, 0x00);
  b[uartburn::FirstBlock * uartburn::BlockSize + 5] = 1;
  b[0x10] = 0xAA;
  b[0x2FFF] = 0xAA;
  b[0x1F800] = 0xBB;
  b[uartburn::FlashSize + 99] = 0xCC;
  const FirmwareImage image = LoadFirmwareImage(File("spread.bin", b), false);
  ASSERT_EQ(image.warnings.size(), 3u);
  EXPECT_NE(image.warnings[0].find("0x00010..0x02FFF (below block 12) are not written"),
            std::string::npos)
      << image.warnings[0];
  EXPECT_NE(image.warnings[1].find("0x1F800..0x1F800 (in blocks 126..127)"), std::string::npos)
      << image.warnings[1];
  EXPECT_NE(image.warnings[2].find("0x20063..0x20063 (past the 128 KiB flash)"), std::string::npos)
      << image.warnings[2];
  EXPECT_EQ(image.blocksToWrite, 1);
  // The digest covers the whole file, including the bytes that are not written.
  EXPECT_EQ(image.sha256, Sha256Hex(b));
  EXPECT_TRUE(
      LoadFirmwareImage(File("clean.bin", testing::RandomImage(2)), false).warnings.size() ==
      2u);  // random bytes fill the unwritten ranges too, but not past the flash
}

}  // namespace
}  // namespace uartburn
