// The scanner of input lines and the rules every block applies to their items.
#include "data/input/items.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "data/input/reader.h"
#include "data/numread.h"
#include "data/run_log.h"

namespace data::input {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Digits after an optional sign ("-0"), and digits with an optional exponent
// ("05", "0e-6"): the two sides of a decimal comma.
bool whole_part(std::string_view t) {
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
  return !t.empty() && std::all_of(t.begin(), t.end(), is_digit);
}
bool fraction_part(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && is_digit(t[i])) ++i;
  if (i == 0) return false;
  if (i == t.size()) return true;
  if (std::string_view("eEdD").find(t[i]) == std::string_view::npos) return false;
  if (++i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  return i < t.size() && std::all_of(t.begin() + static_cast<std::ptrdiff_t>(i), t.end(), is_digit);
}

// Whole digits, one comma, digits (with an exponent): a number with a decimal comma.
bool decimal_comma_number(std::string_view t) {
  const std::size_t comma = t.find(',');
  return comma != std::string_view::npos && t.find(',', comma + 1) == std::string_view::npos &&
         whole_part(t.substr(0, comma)) && fraction_part(t.substr(comma + 1));
}

// The value of an item without its bracket group, and the text in the brackets.
std::string_view before_bracket(std::string_view t) { return t.substr(0, t.find('(')); }
std::string_view in_brackets(std::string_view t) {
  const std::size_t open = t.find('(');
  if (open == std::string_view::npos) return {};
  const std::size_t close = t.find(')', open + 1);
  return t.substr(open + 1, close == std::string_view::npos ? std::string_view::npos
                                                            : close - open - 1);
}

// Items k and k + 1 make a group of their own, joined by one comma, shaped as a
// number with a decimal comma.
bool decimal_pair(const LineItems& items, std::size_t k) {
  if (k + 1 >= items.size()) return false;
  const Item& a = items[k];
  const Item& b = items[k + 1];
  if (!a.joined || b.joined || (k > 0 && items[k - 1].joined) || a.quoted || b.quoted)
    return false;
  return whole_part(a.text) && fraction_part(before_bracket(b.text));
}

// The group of joined items that item k belongs to, as written.
std::string_view group_of(const LineItems& items, std::size_t k) {
  std::size_t first = k, last = k;
  while (first > 0 && items[first - 1].joined) --first;
  while (last + 1 < items.size() && items[last].joined) ++last;
  return items.span(first, last);
}

}  // namespace

LineItems::LineItems(std::string_view text, bool after_keyword) : text_(text) {
  const std::string_view t = text_;
  std::size_t i = 0;
  int commas = 0;       // commas since the last item (or the start)
  bool blanks = false;  // blanks since the last item
  while (true) {
    while (i < t.size() && (is_blank(t[i]) || t[i] == ',')) {
      if (t[i] == ',') {
        // A comma after another, or first on a line of values alone, stands
        // where a value is missing.
        const bool first_of_line = items_.empty() && commas == 0;
        if (commas > 0 || (first_of_line && !after_keyword)) {
          if (first_of_line) leading_comma_ = true;
          Item e;
          e.begin = e.end = i;
          e.empty = true;
          items_.push_back(std::move(e));
        }
        ++commas;
      } else {
        blanks = true;
      }
      ++i;
    }
    if (i >= t.size()) break;
    if (t[i] == '/') {
      slashed_ = true;
      slash_ = i;
      break;
    }
    if (!items_.empty() && !items_.back().empty && commas == 1 && !blanks)
      items_.back().joined = true;
    Item item;
    item.begin = i;
    if (t[i] == '\'' || t[i] == '"') {
      const char q = t[i++];
      item.quoted = true;
      while (i < t.size()) {
        if (t[i] == q) {
          if (i + 1 < t.size() && t[i + 1] == q) {  // a doubled quote
            item.text += q;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item.text += t[i++];
      }
    } else {
      int depth = 0;
      while (i < t.size()) {
        const char c = t[i];
        if (is_blank(c) || c == '/' || (c == ',' && depth == 0)) break;
        if (c == '(') ++depth;
        if (c == ')' && depth > 0) --depth;
        item.text += c;
        ++i;
      }
    }
    item.end = i;
    items_.push_back(std::move(item));
    commas = 0;
    blanks = false;
  }
}

std::string_view LineItems::span(std::size_t k, std::size_t last) const {
  return std::string_view(text_).substr(items_[k].begin, items_[last].end - items_[k].begin);
}

int LineItems::words_from_slash() const {
  if (!slashed_) return 0;
  int words = 0;
  bool in_word = false;
  for (std::size_t i = slash_; i < text_.size(); ++i) {
    const bool separator = is_blank(text_[i]) || text_[i] == ',';
    if (!separator && !in_word) ++words;
    in_word = !separator;
  }
  const bool glued = !items_.empty() && !items_.back().empty && items_.back().end == slash_;
  return glued ? words - 1 : words;
}

bool is_number(std::string_view item) {
  double v = 0.0;
  return read_real(item, v);
}

bool number_into_letters(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  }
  if (digits == 0 || i >= t.size() || !is_letter(t[i])) return false;
  return !is_number(t);  // "1e-3" and "1.0d+02" are numbers
}

const Item* ItemReader::take() {
  stored_ = false;
  if (status_ != 0) return nullptr;
  if (next_ >= items_.size()) {
    if (!items_.slashed()) status_ = -1;  // the line ended before the item
    return nullptr;
  }
  const Item* item = &items_[next_++];
  if (item->empty) {
    status_ = kBadItemStatus;
    return nullptr;
  }
  return item;
}

int read_real_value(std::string_view text, double& v) {
  double x = 0.0;
  if (!read_real(text, x)) return kBadItemStatus;
  if (!std::isfinite(x)) return kNotFiniteStatus;
  v = x;
  return 0;
}

bool ItemReader::real(double& v) {
  const Item* item = take();
  if (item == nullptr) return status_ == 0;
  status_ = item->quoted ? kBadItemStatus : read_real_value(item->text, v);
  stored_ = status_ == 0;
  return stored_;
}

bool ItemReader::integer(int& v) {
  const Item* item = take();
  if (item == nullptr) return status_ == 0;
  if (item->quoted || !read_int(item->text, v)) {
    status_ = kBadItemStatus;
    return false;
  }
  stored_ = true;
  return true;
}

bool ItemReader::word(std::string& v) {
  const Item* item = take();
  if (item == nullptr) return status_ == 0;
  v = item->text;
  stored_ = true;
  return true;
}

char place_of(std::string_view places, std::size_t p) {
  if (places.empty()) return 'r';
  return p < places.size() ? places[p] : places.back();
}

void LineReport::refuse(std::string_view line, std::string_view rule) const {
  const std::string text = std::string(rule) + " " + std::string(hint);
  if (title.empty())
    error(line, text);
  else
    fatal_lines({title, line, text});
}

bool items_ok(std::string_view line, const LineItems& items, const LineForm& form,
              const LineReport& report, LineNumbers* numbers) {
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (!items[k].empty) continue;
    report.refuse(line, k == 0 && items.leading_comma() ? kLeadingCommaMessage
                                                         : kEmptyItemMessage);
    return false;
  }
  // The numbers before the first word (every item, on a model line).  A word
  // that begins as a number is a number run into letters, a unit or a comment
  // without a blank before it.
  LineNumbers n;
  bool not_finite = false;
  std::size_t run = 0;  // items [0, run) hold the numbers
  for (std::size_t k = 0; k < items.size(); ++k) {
    const Item& it = items[k];
    const char place = place_of(form.places, k);
    // On a line that takes numbers, a number in the place of a word counts as
    // one more ("sweep 0 7 20 5"); a line of words alone counts none.
    if (!form.whole && place == 'w' && (form.most == 0 || it.quoted || !is_number(it.text)))
      break;
    if (place != 'w' && !it.quoted && number_into_letters(it.text)) {
      report.refuse(line, "The item " + std::string(group_of(items, k)) +
                              " is a number run into letters: put a blank between a value and "
                              "its unit.");
      return false;
    }
    if (form.whole) {
      run = k + 1;
      continue;
    }
    double v = 0.0;
    if (it.quoted || !read_real(it.text, v)) break;
    run = k + 1;
    if (!std::isfinite(v)) {
      not_finite = true;
      break;
    }
  }
  n.count = static_cast<int>(run);
  n.slashed = items.slashed() && run == items.size();
  // The places when the possible decimal commas are read as points.
  bool decimal = false;
  std::size_t place = 0;
  for (std::size_t k = 0; k < run; ++k, ++place) {
    if (place_of(form.places, place) != 'r') continue;
    if (decimal_comma_number(in_brackets(items[k].text))) decimal = true;
    if (k + 1 < run && decimal_pair(items, k)) {
      decimal = true;
      ++k;
    }
  }
  const int point_count = static_cast<int>(place);
  if (decimal && point_count >= 1 && point_count <= form.most) {
    report.refuse(line, kDecimalCommaMessage);
    return false;
  }
  if (not_finite) {
    read_failure(kNotFiniteStatus, line, report.hint);
    return false;
  }
  const bool taken = form.takes ? form.takes(n.count, n.slashed) : n.count <= form.most;
  if (!taken) {
    if (form.refuse_count)
      form.refuse_count();
    else
      report.refuse(line, "The line takes at most " + std::to_string(form.most) +
                              (form.most == 1 ? " number." : " numbers."));
    return false;
  }
  if (numbers != nullptr) *numbers = n;
  return true;
}

void read_failure(int status, std::string_view line, std::string_view hint) {
  if (status == kNotFiniteStatus)
    error(line, "Numbers must be finite. " + std::string(hint));
  else
    io_error(status, line, hint);
}

}  // namespace data::input
