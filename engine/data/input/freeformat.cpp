// Free-format (list-directed) reading of the items of one input line.
#include <cmath>
#include <utility>

#include "data/input/reader.h"
#include "data/numread.h"
#include "data/run_log.h"

namespace data::input {

FreeFormat::FreeFormat(std::string_view text) : text_(text) {}

bool FreeFormat::next(std::string& item, bool& null_item) {
  item.clear();
  null_item = false;
  stored_ = false;
  if (status_ != 0 || slashed_) return false;
  // Skip blanks; a comma after a value is its separator, a second comma (or a
  // comma before any value) is a null item.
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++pos_;
    } else if (c == ',') {
      ++pos_;
      if (!after_value_) {
        null_item = true;
        return true;
      }
      after_value_ = false;
    } else {
      break;
    }
  }
  if (pos_ >= text_.size()) return false;
  const char c = text_[pos_];
  if (c == '/') {
    slashed_ = true;
    return false;
  }
  if (c == '\'' || c == '"') {
    const char q = c;
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size()) break;
      if (text_[pos_] == q) {
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == q) {  // doubled quote
          item += q;
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      item += text_[pos_++];
    }
  } else {
    while (pos_ < text_.size()) {
      const char d = text_[pos_];
      if (d == ' ' || d == '\t' || d == '\r' || d == ',' || d == '/') break;
      item += d;
      ++pos_;
    }
  }
  after_value_ = true;
  return true;
}

bool FreeFormat::take(std::string& item, bool& result) {
  bool null_item = false;
  if (!next(item, null_item)) {
    // End of the line before the item (-1), or a slash or an earlier failure.
    if (status_ == 0 && !slashed_) status_ = -1;
    result = status_ == 0;
    return false;
  }
  result = true;
  return !null_item;  // a null item keeps the variable's value
}

bool FreeFormat::converted(bool ok) {
  if (ok)
    stored_ = true;
  else
    status_ = kBadItemStatus;
  return ok;
}

// The number readers leave their target untouched when they refuse a field.
bool FreeFormat::real(double& v) {
  std::string item;
  bool result = false;
  if (!take(item, result)) return result;
  double x = 0.0;
  if (!read_real(item, x)) return converted(false);
  if (!std::isfinite(x)) {
    status_ = kNotFiniteStatus;
    return false;
  }
  v = x;
  return converted(true);
}

bool FreeFormat::integer(int& v) {
  std::string item;
  bool result = false;
  return take(item, result) ? converted(read_int(item, v)) : result;
}

bool FreeFormat::word(std::string& v) {
  std::string item;
  bool result = false;
  if (!take(item, result)) return result;
  v = std::move(item);
  return converted(true);
}

void read_failure(int status, std::string_view line, std::string_view hint) {
  if (status == kNotFiniteStatus)
    error(line, "Numbers must be finite. " + std::string(hint));
  else
    io_error(status, line, hint);
}

}  // namespace data::input
