// The scanner of input lines and the rules every block applies to their items.
#include "data/input/items.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

#include "data/input/reader.h"
#include "data/numread.h"
#include "data/run_log.h"

namespace data::input {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

std::string_view trim_blanks(std::string_view t) {
  while (!t.empty() && is_blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && is_blank(t.back())) t.remove_suffix(1);
  return t;
}

// The offset of the first character of t outside printable ASCII (a control
// character, or a byte of a character beyond ASCII), npos when there is none.
std::size_t first_foreign(std::string_view t) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c < 0x20 || c >= 0x7f) return i;
  }
  return std::string_view::npos;
}

// "U+00A0 (no-break space)": the code of the character that t begins with, read
// as UTF-8 (a byte that begins no UTF-8 character is named as a byte), and the
// name of the characters that most often stand in for a blank, a minus or a
// digit.
std::string character_name(std::string_view t) {
  if (t.empty()) return "U+0000";
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
  const unsigned char c = b(0);
  std::size_t len = 0;
  unsigned long code = c;
  if (c < 0x80) len = 1;
  else if ((c & 0xe0) == 0xc0) len = 2, code = c & 0x1f;
  else if ((c & 0xf0) == 0xe0) len = 3, code = c & 0x0f;
  else if ((c & 0xf8) == 0xf0) len = 4, code = c & 0x07;
  bool utf8 = len > 0 && len <= t.size();
  for (std::size_t i = 1; utf8 && i < len; ++i) {
    utf8 = (b(i) & 0xc0) == 0x80;
    code = (code << 6) | (b(i) & 0x3f);
  }
  char buf[32];
  if (!utf8) {
    std::snprintf(buf, sizeof buf, "byte 0x%02X", c);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "U+%04lX", code);
  std::string name = buf;
  struct Known { unsigned long code; const char* name; };
  static constexpr Known kKnown[] = {
      {0x0b, "vertical tab"},       {0x0c, "form feed"},          {0x7f, "delete"},
      {0xa0, "no-break space"},     {0xb0, "degree sign"},        {0xb5, "micro sign"},
      {0x2009, "thin space"},       {0x2013, "en dash"},          {0x2014, "em dash"},
      {0x2212, "minus sign"},       {0x202f, "narrow no-break space"},
      {0xfeff, "byte order mark"},
  };
  for (const Known& k : kKnown)
    if (k.code == code) return name + " (" + k.name + ")";
  if (code >= 0xff10 && code <= 0xff19) return name + " (full-width digit)";
  if (code < 0x20) return name + " (control character)";
  return name;
}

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

// An unquoted item that reads as a number that is not finite (NaN, Infinity, a
// value beyond the range of a double), or whose strain bracket holds one.
bool holds_not_finite(const Item& item) {
  if (item.quoted) return false;
  for (std::string_view part : {before_bracket(item.text), in_brackets(item.text)}) {
    double v = 0.0;
    if (read_real(trim_blanks(part), v) && !std::isfinite(v)) return true;
  }
  return false;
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
        if (c == '/' || (depth == 0 && (is_blank(c) || c == ','))) break;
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

std::string_view LineItems::read_text() const {
  return std::string_view(text_).substr(0, slash_);
}

bool is_number(std::string_view item) {
  double v = 0.0;
  return read_real(item, v);
}

bool begins_as_number(std::string_view item) {
  return !item.empty() && (item[0] == '-' || item[0] == '+' || item[0] == '.' || is_digit(item[0]));
}

bool number_into_letters(std::string_view item) {
  const std::string_view t = before_bracket(item);
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  if (i >= t.size() || !(is_digit(t[i]) || t[i] == '.') || is_number(t)) return false;
  // The longest start that reads as a number ("1e-3" of "1e-3x"), then a letter.
  for (std::size_t len = t.size() - 1; len > i; --len) {
    if (is_number(t.substr(0, len))) return is_letter(t[len]);
  }
  return false;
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
  if (refused != nullptr) {
    *refused = true;
    return;
  }
  const std::string text = std::string(rule) + " " + std::string(hint);
  if (title.empty())
    error(line, text);
  else
    fatal_lines({title, line, text});
}

std::string not_a_number_message(std::string_view item) {
  return "The item " + std::string(item) + " is not a number.";
}

std::string not_whole_message(std::string_view item) {
  return "The item " + std::string(item) + " is not a whole number.";
}

std::string one_more_message(std::string_view item) {
  return "The item " + std::string(item) + " is one more than the line takes.";
}

std::string run_into_letters_message(std::string_view item) {
  return "The item " + std::string(item) +
         " is a number run into letters: put a blank between a value and its unit.";
}

std::string not_finite_message(std::string_view item) {
  return "The item " + std::string(item) + " is not a finite number.";
}

std::string character_message(std::string_view item) {
  const std::size_t at = first_foreign(item);
  return "The item " + std::string(item) + " holds the character " +
         character_name(item.substr(std::min(at, item.size()))) +
         ", which only a quoted word may hold.";
}

namespace {

// What an item in a number's place is: a number, a word (which a keyword line
// may have after its values), or neither (the rule it breaks).
struct Judged {
  enum Kind { number, word, bad } kind = number;
  std::string rule;
  bool glued = false;  // a number run into letters
};

Judged bad_item(std::string rule) { return {Judged::bad, std::move(rule), false}; }

// One unquoted item in the number place `place` of a line; `group` is the text
// of the comma-joined group it belongs to, which names a number run into
// letters ("500,5g").
Judged judge_number(std::string_view t, char place, std::string_view group) {
  const std::size_t open = t.find('(');
  if (place == 's' && open != std::string_view::npos) {
    const std::size_t close = t.find(')', open + 1);
    if (close == std::string_view::npos)
      return bad_item("The item " + std::string(t) + " has no closing bracket.");
    if (close + 1 != t.size())
      return bad_item("The item " + std::string(t) +
                      " goes on after its bracket: a value is written as 2.0 or 2.0(0.05).");
    const Judged value = judge_number(t.substr(0, open), 'r', group);
    if (value.kind != Judged::number)
      return value.kind == Judged::bad ? value : bad_item(not_a_number_message(t));
    // A decimal comma in the bracket is left to the decimal-comma rule.
    const std::string_view strain = trim_blanks(t.substr(open + 1, close - open - 1));
    if (!is_number(strain) && !decimal_comma_number(strain))
      return bad_item(not_a_number_message(t));
    return {};
  }
  if (is_number(t)) {
    int whole = 0;
    if (place == 'i' && !read_int(t, whole))
      return bad_item(whole_part(t) ? "The item " + std::string(t) +
                                          " is beyond the range of whole numbers."
                                    : not_whole_message(t));
    return {};
  }
  if (!begins_as_number(t)) return {Judged::word, {}, false};
  if (number_into_letters(t)) return {Judged::bad, run_into_letters_message(group), true};
  return bad_item(not_a_number_message(t));
}

// The item k in the number place `place`, as the rules judge it.
Judged judge(const LineItems& items, std::size_t k, char place) {
  if (items[k].quoted) return {Judged::word, {}, false};
  return judge_number(items[k].text, place, group_of(items, k));
}

}  // namespace

std::string item_refusal(const LineItems& items, std::size_t k, char place) {
  const Judged j = judge(items, k, place);
  return j.kind == Judged::bad ? j.rule : not_a_number_message(items.span(k, k));
}

bool items_ok(std::string_view line, const LineItems& items, const LineForm& form,
              const LineReport& report, LineNumbers* numbers) {
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (!items[k].empty) continue;
    report.refuse(line, k == 0 && items.leading_comma() ? kLeadingCommaMessage
                                                         : kEmptyItemMessage);
    return false;
  }
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (items[k].quoted || first_foreign(items[k].text) == std::string::npos) continue;
    report.refuse(line, character_message(items[k].text));
    return false;
  }
  const bool word_line =
      !form.whole && form.places.find_first_not_of('w') == std::string_view::npos;
  // The values end where a note begins (a word after them), or at the end.
  std::size_t values_end = items.size();
  int count = 0;
  std::string first_bad;  // on a model line: the refusal of its first item that is no number
  for (std::size_t k = 0; k < items.size(); ++k) {
    const Item& it = items[k];
    const std::string_view shown = items.span(k, k);
    if (word_line) {
      if (k < form.places.size()) continue;
      if (form.note_after && (it.quoted || !begins_as_number(it.text))) continue;
      report.refuse(line, one_more_message(shown));
      return false;
    }
    const char place = place_of(form.places, k);
    const bool number = !it.quoted && is_number(it.text);
    if (place == 'w' && !number) continue;  // a word read in its place
    // A number in a word's place counts as one more.
    const Judged j = place == 'w' ? Judged{} : judge(items, k, place);
    if (form.whole && j.kind != Judged::number && !j.glued) {
      // A model line is told apart by its count first, and its fields are
      // tested before its values are read: an item that is no number is
      // named with the count, or where it is read.
      if (first_bad.empty()) first_bad = item_refusal(items, k, place);
      continue;
    }
    if (j.kind == Judged::bad) {
      report.refuse(line, j.rule);
      return false;
    }
    if (j.kind == Judged::number) {
      if (values_end < k) {  // a number after a note: the note stood in a number's place
        report.refuse(line, not_a_number_message(items.span(values_end, values_end)));
        return false;
      }
      ++count;
      continue;
    }
    if (values_end < k) continue;  // one more word of the note
    if (!form.note_after || count < std::max(form.least, 1)) {
      const bool all_read = !form.note_after && count >= form.most;
      report.refuse(line, all_read ? one_more_message(shown) : not_a_number_message(shown));
      return false;
    }
    values_end = k;
  }
  if (form.whole) count = static_cast<int>(items.size());
  LineNumbers n;
  n.count = count;
  n.slashed = items.slashed() && values_end == items.size();
  // The places when the possible decimal commas are read as points.
  bool decimal = false;
  std::string_view not_finite;  // the first item that is not finite, as written
  std::size_t place = 0;
  for (std::size_t k = 0; k < values_end; ++k, ++place) {
    const char p = place_of(form.places, place);
    if (p == 'w') continue;
    if (!form.whole && not_finite.empty() && holds_not_finite(items[k]))
      not_finite = items.span(k, k);
    if (p != 'r' && p != 's') continue;
    if (decimal_comma_number(in_brackets(items[k].text))) decimal = true;
    if (k + 1 < values_end && decimal_pair(items, k)) {
      decimal = true;
      ++k;
    }
  }
  const int point_count = static_cast<int>(place);
  if (!word_line && decimal && point_count >= 1 && point_count <= form.most) {
    report.refuse(line, kDecimalCommaMessage);
    return false;
  }
  if (!not_finite.empty()) {
    report.refuse(line, not_finite_message(not_finite));
    return false;
  }
  const bool taken = word_line || (form.takes ? form.takes(n.count, n.slashed)
                                              : n.count <= form.most);
  if (!taken) {
    if (!first_bad.empty())
      report.refuse(line, first_bad);
    else if (form.refuse_count)
      form.refuse_count();
    else
      report.refuse(line, "The line takes at most " + std::to_string(form.most) +
                              (form.most == 1 ? " number." : " numbers."));
    return false;
  }
  if (numbers != nullptr) *numbers = n;
  return true;
}

bool keyword_apart(std::string_view line, std::size_t keyword_end, const LineReport& report,
                   Keyword keyword) {
  if (keyword_end == 0 || keyword_end >= line.size() || !is_letter(line[keyword_end - 1]) ||
      !is_letter(line[keyword_end]))
    return true;
  std::size_t begin = keyword_end - 1;
  while (begin > 0 && is_letter(line[begin - 1])) --begin;
  std::size_t end = keyword_end;
  while (end < line.size() && !is_blank(line[end]) && line[end] != ',' && line[end] != '/') ++end;
  const std::string letters(line.substr(begin, keyword_end - begin));
  // A blank after the keyword would make the extra letters an item of their
  // own ("tmag s 2 4 10"): the report says which word to write instead.
  std::string rule = "The word " + std::string(line.substr(begin, end - begin)) +
                     (begin == 0 ? " is no keyword of this block" : " is no word of this line");
  if (keyword == Keyword::numbers) rule += ": write " + letters;
  if (keyword == Keyword::word) rule += ": the keyword is " + letters;
  report.refuse(line, rule + ".");
  return false;
}

void read_failure(int status, std::string_view line, std::string_view hint) {
  if (status != kNotFiniteStatus) {
    io_error(status, line, hint);
    return;
  }
  // The item that was read is the first of the line that is not finite.
  const LineItems items(line, false);
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (holds_not_finite(items[k])) {
      error(line, not_finite_message(items.span(k, k)) + " " + std::string(hint));
      return;
    }
  }
  error(line, "Numbers must be finite. " + std::string(hint));
}

void LineReport::refuse_read(std::string_view line, int status) const {
  if (refused != nullptr)
    *refused = true;
  else
    read_failure(status, line, hint);
}

}  // namespace data::input
