// Line rules of the site-model and pair blocks: token count, value(strain)
// tokens and the reports of a bad line.
#include "data/input/model_lines.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "data/helpers.h"
#include "data/input/items.h"
#include "data/numread.h"
#include "data/input/reader.h"
#include "data/run_log.h"

namespace data::input {
namespace {

std::string_view trimmed(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && s[e - 1] == ' ') --e;
  return s.substr(0, e);
}

}  // namespace

bool read_value_token(std::string_view token, ModelValue& out, int& status) {
  out = ModelValue{};
  status = 0;
  // One number of the token; an empty part is a value left out (-1).
  auto read_part = [&status](std::string_view text, double& v, bool& stored) {
    status = text.empty() ? -1 : read_real_value(text, v);
    stored = status == 0;
    return stored;
  };
  const std::size_t open = token.find('(');
  if (!read_part(token.substr(0, open), out.value, out.has_value)) return false;
  if (open == std::string_view::npos) return true;
  const std::size_t close = token.find(')', open + 1);
  if (close == std::string_view::npos) {  // the bracket is not closed in this token
    status = kBadItemStatus;
    return false;
  }
  return read_part(token.substr(open + 1, close - open - 1), out.strain, out.has_strain);
}

ModelLine::ModelLine(const std::string& line, std::string_view message, std::string_view hint)
    : line_(trimmed(line)), items_(line_, false), message_(message), hint_(hint) {}

bool ModelLine::check(int m, std::initializer_list<int> allowed_counts) {
  fields_ = m;
  brackets_ = count_brackets(line_);
  if (aborted()) return false;
  // A blank left at the start of the line (by a TAB before it) counts as an
  // item, as the line's blanks tell its values apart.
  const bool indent = !line_.empty() && line_.front() == ' ';
  count_ = static_cast<int>(items_.size()) + items_.words_from_slash() + (indent ? 1 : 0);
  std::string places(static_cast<std::size_t>(m), 'i');
  places += 'r';
  LineForm rule(places, std::max(allowed_counts));
  rule.whole = true;
  rule.takes = [&](int, bool) {
    return std::find(allowed_counts.begin(), allowed_counts.end(), count_) != allowed_counts.end();
  };
  rule.refuse_count = [&] { fatal_lines({message_, line_, hint_}); };
  if (!items_ok(line_, items_, rule, LineReport{hint_, message_})) return false;
  // Before that blank there is no site to read.
  if (indent) {
    read_failure(-1, line_, hint_);
    return false;
  }
  return true;
}

bool ModelLine::read_fields(int* fields) {
  ItemReader reader(items_);
  for (int i = 0; i < fields_; ++i) reader.integer(fields[i]);
  if (!reader.ok()) {
    read_failure(reader.status(), line_, hint_);
    return false;
  }
  return brackets_ > 0 || read_all_values(plain_values_);
}

bool ModelLine::read_values(std::vector<ModelValue>& values) {
  if (brackets_ == 0)
    values = plain_values_;
  else if (!read_all_values(values))
    return false;
  if (limit_ <= 0.0) return true;
  for (const ModelValue& v : values) {
    if (std::fabs(v.value) > limit_ || std::fabs(v.strain) > limit_) {
      error(line_, limit_message_);
      return false;
    }
  }
  return true;
}

bool ModelLine::read_all_values(std::vector<ModelValue>& values) {
  values.assign(static_cast<std::size_t>(std::max(0, count_ - fields_)), ModelValue{});
  // The values a slash leaves unread keep has_value false.
  for (std::size_t k = static_cast<std::size_t>(fields_); k < items_.size(); ++k) {
    int status = 0;
    if (!read_value_token(items_[k].text, values[k - static_cast<std::size_t>(fields_)],
                          status)) {
      read_failure(status, line_, hint_);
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
