#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace uartburn {

// A command line the program cannot act on; the message says why.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Walks a program's arguments (without its name), one option at a time.
class ArgumentReader {
 public:
  explicit ArgumentReader(const std::vector<std::string>& args) : args_(args) {}

  // Moves to the next argument; false when there is none.
  bool Next() { return ++index_ < args_.size(); }
  const std::string& Current() const { return args_[index_]; }
  // The argument behind the current option, which needs one.
  const std::string& Value() {
    if (index_ + 1 >= args_.size()) throw UsageError(Current() + " needs a value");
    return args_[++index_];
  }

 private:
  const std::vector<std::string>& args_;
  std::size_t index_ = static_cast<std::size_t>(-1);
};

}  // namespace uartburn
