// Line rules of the site-model and pair blocks: token count, value(strain)
// tokens and the reports of a bad line.
#include "data/input/model_lines.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "data/helpers.h"
#include "data/input/reader.h"
#include "data/run_log.h"

namespace data::input {
namespace {

std::string_view trimmed(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && s[e - 1] == ' ') --e;
  return s.substr(0, e);
}

// Position of the k-th blank (k >= 1) of the line, or npos.
std::size_t nth_blank(std::string_view s, int k) {
  std::size_t pos = std::string_view::npos;
  for (int i = 0; i < k; ++i) {
    pos = s.find(' ', pos == std::string_view::npos ? 0 : pos + 1);
    if (pos == std::string_view::npos) break;
  }
  return pos;
}

}  // namespace

bool decimal_comma_at(std::string_view t, std::size_t i) {
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  if (i == 0 || i + 1 >= t.size() || !digit(t[i - 1]) || !digit(t[i + 1])) return false;
  const auto ends_item = [](char c) { return c == ' ' || c == ',' || c == '(' || c == ')'; };
  const auto plain = [](char c) { return c != '.' && c != 'e' && c != 'E' && c != 'd' && c != 'D'; };
  for (std::size_t k = i; k-- > 0 && !ends_item(t[k]);)
    if (!plain(t[k])) return false;
  for (std::size_t k = i + 1; k < t.size() && !ends_item(t[k]); ++k)
    if (!plain(t[k])) return false;
  return true;
}

bool read_value_token(std::string_view token, ModelValue& out, int& status) {
  out = ModelValue{};
  status = 0;
  // One real item of the token text; false with the status on a failure.
  auto read_item = [&status](std::string_view text, double& v, bool& stored) {
    FreeFormat reader(text);
    if (!reader.real(v)) {
      status = reader.status();
      return false;
    }
    stored = reader.stored();
    return true;
  };
  const std::size_t open = token.find('(');
  if (!read_item(token.substr(0, open), out.value, out.has_value)) return false;
  if (open == std::string_view::npos) return true;
  const std::size_t close = token.find(')', open + 1);
  if (close == std::string_view::npos) {  // the bracket is not closed in this token
    status = kBadItemStatus;
    return false;
  }
  return read_item(token.substr(open + 1, close - open - 1), out.strain, out.has_strain);
}

ModelLine::ModelLine(const std::string& line, std::string_view message, std::string_view hint)
    : line_(line), message_(message), hint_(hint) {
  // Values are told apart by blanks or commas, as a free-format read takes them:
  // every comma, with the blanks beside it, becomes one blank, so that the count
  // of the values and their reading see the same items ("1, 2.1" is two).  A
  // comma between two digits ("1 2,1") is a decimal comma, which would be read
  // as two values; check() refuses it.
  std::string t(trimmed(line));
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i] == ',' && decimal_comma_at(t, i)) decimal_comma_ = true;
  for (char c : t) {
    if (c == ',') c = ' ';
    if (c == ' ' && !text_.empty() && text_.back() == ' ') continue;
    text_ += c;
  }
  while (!text_.empty() && text_.back() == ' ') text_.pop_back();
}

bool ModelLine::check(std::initializer_list<int> allowed_blanks) {
  const std::string_view line = trimmed(line_);
  if (decimal_comma_) {
    fatal_lines({message_, line, std::string(kDecimalCommaMessage) + " " + std::string(hint_)});
    return false;
  }
  const std::string_view t = text_;
  blanks_ = count_spaces(t);  // the number of values - 1
  brackets_ = count_brackets(t);
  if (aborted()) return false;
  if (std::find(allowed_blanks.begin(), allowed_blanks.end(), blanks_) == allowed_blanks.end()) {
    fatal_lines({message_, line, hint_});
    return false;
  }
  return true;
}

bool ModelLine::read_fields(int m, int* fields) {
  fields_ = m;
  const std::string_view t = text_;
  if (brackets_ == 0) {
    // One read of the whole line: the integer fields, then the values.
    FreeFormat reader(t);
    for (int i = 0; i < m; ++i) reader.integer(fields[i]);
    const int count = std::max(0, blanks_ + 1 - m);
    plain_values_.assign(static_cast<std::size_t>(count), ModelValue{});
    for (auto& v : plain_values_) {
      reader.real(v.value);
      v.has_value = reader.stored();
    }
    if (!reader.ok()) {
      read_failure(reader.status(), t, hint_);
      return false;
    }
    return true;
  }
  if (m == 0) return true;
  FreeFormat reader(t.substr(0, nth_blank(t, m)));
  for (int i = 0; i < m; ++i) reader.integer(fields[i]);
  if (!reader.ok()) {
    read_failure(reader.status(), t, hint_);
    return false;
  }
  return true;
}

bool ModelLine::read_values(std::vector<ModelValue>& values) {
  if (!read_all_values(values)) return false;
  if (limit_ <= 0.0) return true;
  for (const ModelValue& v : values) {
    if (std::fabs(v.value) > limit_ || std::fabs(v.strain) > limit_) {
      line_error(line_, limit_message_);
      return false;
    }
  }
  return true;
}

bool ModelLine::read_all_values(std::vector<ModelValue>& values) {
  if (brackets_ == 0) {
    values = plain_values_;
    return true;
  }
  const std::string_view t = text_;
  const int count = std::max(0, blanks_ + 1 - fields_);
  values.assign(static_cast<std::size_t>(count), ModelValue{});
  for (int k = 1; k <= count; ++k) {
    const int before = fields_ + k - 1;
    const std::size_t start = before == 0 ? 0 : nth_blank(t, before) + 1;
    const std::size_t end = t.find(' ', start);
    const std::string_view token =
        t.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    int status = 0;
    if (!read_value_token(token, values[static_cast<std::size_t>(k - 1)], status)) {
      read_failure(status, t, hint_);
      return false;
    }
  }
  return true;
}

void line_error(const std::string& line, std::string_view message) {
  error(trimmed(line), message);
}

std::string energy_bound_message(std::string_view hint) {
  return "Energies beyond 1e6 cm-1 are not physical. " + std::string(hint);
}

std::string g_bound_message(std::string_view hint) {
  return "g values beyond 100 are not physical. " + std::string(hint);
}

std::string field_bound_message(std::string_view hint) {
  return "Fields beyond 10000 T are not physical. " + std::string(hint);
}

}  // namespace data::input
