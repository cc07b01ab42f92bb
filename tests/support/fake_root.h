#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "protocol/port_probe.h"
#include "tests/support/test_folder.h"

namespace uartburn::testing {

// A host's own files (/proc, /sys, /dev, the udev database, lock directories) laid out in a
// temporary folder, for code that reads them below a HostRoot. Removed when it goes.
class FakeRoot {
 public:
  // Named by the running test; `name` tells apart two roots in one test.
  explicit FakeRoot(const std::string& name = "") {
    root.path = FreshTestFolder(name.empty() ? "root" : "root-" + name).string();
  }
  ~FakeRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(root.path, ignored);
  }
  FakeRoot(const FakeRoot&) = delete;
  FakeRoot& operator=(const FakeRoot&) = delete;

  void Write(const std::string& absolute, const std::string& text) const {
    const std::filesystem::path path = root.Join(absolute);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  void Process(long pid, const std::string& name) const {
    Write("/proc/" + std::to_string(pid) + "/comm", name + "\n");
  }
  // Process `pid` holds `target` open as handle `fd`.
  void OpenHandle(long pid, int fd, const std::string& target) const {
    const std::filesystem::path dir = root.Join("/proc/" + std::to_string(pid) + "/fd");
    std::filesystem::create_directories(dir);
    std::filesystem::create_symlink(target, dir / std::to_string(fd));
  }

  HostRoot root;
};

}  // namespace uartburn::testing
