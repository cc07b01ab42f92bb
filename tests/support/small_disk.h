#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace uartburn::testing {

// A 16 KiB tmpfs at `path`, for a log that runs out of space; mounting needs root, so a test
// skips when Mounted() is false. Unmounted (lazily) when done.
class SmallDisk {
 public:
  explicit SmallDisk(std::string path) : path_(std::move(path)) {
    mkdir(path_.c_str(), 0700);
    mounted_ =
        std::system(("mount -t tmpfs -o size=16k tmpfs " + path_ + " 2>/dev/null").c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) (void)!std::system(("umount -l " + path_).c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

}  // namespace uartburn::testing
