#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace uartburn::testing {

// A small terminal that understands what the live display sends (text, CR, LF, cursor up and
// down, erase line and erase below) and notes what a real one would do wrong: a line that
// wraps, a row that scrolls off the top, a sequence it does not know. One cell per character.
class Screen {
 public:
  Screen(std::size_t columns, std::size_t rows)
      : columns_(columns), cells_(rows, std::vector<std::string>(columns, " ")) {}

  void Feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == '\033') {
        i = Escape(bytes, i);
      } else if (c == '\r') {
        column_ = 0, pendingWrap_ = false, ++i;
      } else if (c == '\n') {
        // The terminal driver sends a line feed as CR LF (ONLCR).
        LineFeed(), column_ = 0, pendingWrap_ = false, ++i;
      } else if (c < 0x20 || c == 0x7F) {
        ++unknown, ++i;
      } else {
        std::size_t length = 1;
        if (c >= 0xC0) length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        Put(bytes.substr(i, length));
        i += length;
      }
    }
  }

  // The rows as shown, without trailing blanks.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (const auto& row : cells_) {
      std::string text;
      for (const std::string& cell : row) text += cell;
      text.erase(text.find_last_not_of(' ') + 1);
      rows.push_back(text);
    }
    return rows;
  }
  // The rows up to the last that is not blank.
  std::vector<std::string> Shown() const {
    std::vector<std::string> rows = Rows();
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  std::size_t CursorRow() const { return row_; }
  std::size_t CursorColumn() const { return column_; }

  // A narrower window that cuts its rows instead of rewrapping them (as xterm does).
  void Narrow(std::size_t columns) {
    columns_ = columns;
    for (auto& row : cells_) row.resize(columns);
    column_ = std::min(column_, columns - 1);
  }

  int wraps = 0;
  int scrolledOff = 0;
  int unknown = 0;

 private:
  void Put(const std::string& character) {
    if (pendingWrap_) {
      ++wraps;
      column_ = 0;
      LineFeed();
      pendingWrap_ = false;
    }
    cells_[row_][column_] = character;
    if (column_ + 1 == columns_) {
      pendingWrap_ = true;
    } else {
      ++column_;
    }
  }
  void LineFeed() {
    if (row_ + 1 < cells_.size()) {
      ++row_;
      return;
    }
    ++scrolledOff;
    cells_.erase(cells_.begin());
    cells_.emplace_back(columns_, " ");
  }
  std::size_t Escape(const std::string& bytes, std::size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      ++unknown;
      return i + 1;
    }
    std::size_t j = i + 2;
    std::size_t n = 0;
    bool given = false;
    while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9') {
      n = n * 10 + static_cast<std::size_t>(bytes[j] - '0');
      given = true;
      ++j;
    }
    if (j >= bytes.size()) {
      ++unknown;
      return j;
    }
    const std::size_t count = given ? n : 1;
    pendingWrap_ = false;
    switch (bytes[j]) {
      case 'A':
        row_ = row_ >= count ? row_ - count : 0;
        break;
      case 'B':
        row_ = std::min(cells_.size() - 1, row_ + count);
        break;
      case 'K':
        for (std::size_t k = column_; k < columns_; ++k) cells_[row_][k] = " ";
        break;
      case 'J':
        for (std::size_t k = column_; k < columns_; ++k) cells_[row_][k] = " ";
        for (std::size_t r = row_ + 1; r < cells_.size(); ++r)
          std::fill(cells_[r].begin(), cells_[r].end(), " ");
        break;
      default:
        ++unknown;
    }
    return j + 1;
  }

  std::size_t columns_;
  std::vector<std::vector<std::string>> cells_;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  bool pendingWrap_ = false;
};

}  // namespace uartburn::testing
