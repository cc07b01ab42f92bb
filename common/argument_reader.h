#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace uartburn {

// A command line the program cannot act on; the message says why.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the reader itself refuses, as data beside the message, for a front end in another
// language: the option named.
class ArgumentError : public UsageError {
 public:
  enum class Kind { MissingValue, TakesNoValue };
  ArgumentError(Kind kind_, std::string option_)
      : UsageError(option_ + (kind_ == Kind::MissingValue ? " needs a value" : " takes no value")),
        kind(kind_),
        option(std::move(option_)) {}
  Kind kind;
  std::string option;
};

// Walks a program's arguments (without its name), one option at a time, in the GNU forms:
// "--port PORT", "--port=PORT", and short options such as "-p PORT"; "--" ends the options, so
// that what follows is positional even where it starts with '-'.
class ArgumentReader {
 public:
  explicit ArgumentReader(const std::vector<std::string>& args) : args_(args) {}

  // Moves to the next argument; false when there is none.
  bool Next() {
    if (inline_) throw ArgumentError(ArgumentError::Kind::TakesNoValue, current_);
    if (++index_ >= args_.size()) return false;
    current_ = args_[index_];
    inline_.reset();
    if (!optionsEnded_ && current_ == "--") {
      optionsEnded_ = true;
      return Next();
    }
    if (optionsEnded_) return true;
    const std::size_t equals = current_.find('=');
    if (current_.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      inline_ = current_.substr(equals + 1);
      current_.erase(equals);
    }
    return true;
  }
  // The option (without any "=VALUE") or the positional argument.
  const std::string& Current() const { return current_; }
  // The current argument is no option: after "--", or not starting with '-' ("-" alone is one).
  bool IsPositional() const { return optionsEnded_ || current_.size() < 2 || current_[0] != '-'; }
  // The argument behind the current option, which needs one.
  std::string Value() {
    if (inline_) {
      std::string value = *inline_;
      inline_.reset();
      return value;
    }
    if (index_ + 1 >= args_.size())
      throw ArgumentError(ArgumentError::Kind::MissingValue, current_);
    return args_[++index_];
  }

 private:
  const std::vector<std::string>& args_;
  std::size_t index_ = static_cast<std::size_t>(-1);
  std::string current_;
  std::optional<std::string> inline_;  // the VALUE of "--option=VALUE", until taken
  bool optionsEnded_ = false;
};

}  // namespace uartburn
