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

// Resets out and status first, so a token that fails leaves no value or strain marked as given.
// For "2.0(0.05)" the part before '(' gives the value 2.0, and the text between the brackets gives
// the strain 0.05. An empty part sets status -1 and fails the read.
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
  // The closing bracket must be the token's last character, so "2.0(0.05)x" and "2.0(0.05" get
  // kBadItemStatus and are reported as a bad item, not as a failed number read.
  if (close == std::string_view::npos || close + 1 != token.size()) {
    status = kBadItemStatus;  // not closed, or text after the bracket
    return false;
  }
  std::string_view strain = token.substr(open + 1, close - open - 1);
  while (!strain.empty() && strain.front() == ' ') strain.remove_prefix(1);
  while (!strain.empty() && strain.back() == ' ') strain.remove_suffix(1);
  return read_part(strain, out.strain, out.has_strain);
}

// line_ views the caller's string with trailing blanks dropped, and items_ is built from line_,
// which is declared before it. The caller's line must therefore outlive this object.
ModelLine::ModelLine(const std::string& line, std::string_view message, std::string_view hint)
    : line_(trimmed(line)), items_(line_, false), message_(message), hint_(hint) {}

bool ModelLine::check(int m, std::initializer_list<int> allowed_counts) {
  fields_ = m;
  // The items before a slash are the line; what follows it is a note.
  brackets_ = count_brackets(items_.read_text());
  if (aborted()) return false;
  count_ = static_cast<int>(items_.size());
  // With m = 2 the places read "iis": two integer fields, then 's', the same letter refuse_item
  // passes for a value item.
  std::string places(static_cast<std::size_t>(m), 'i');
  places += 's';
  LineForm rule(places, std::max(allowed_counts));
  rule.whole = true;
  // Only the item counts in allowed_counts pass, so a block's line forms are told apart by their
  // count alone.
  rule.takes = [&](int, bool) {
    return std::find(allowed_counts.begin(), allowed_counts.end(), count_) != allowed_counts.end();
  };
  rule.refuse_count = [&] { fatal_lines({message_, line_, hint_}); };
  return items_ok(line_, items_, rule, LineReport{hint_, message_});
}

bool ModelLine::read_fields(int* fields) {
  for (int i = 0; i < fields_; ++i) {
    const Item& item = items_[static_cast<std::size_t>(i)];
    if (item.quoted || !read_int(item.text, fields[i])) return refuse_item(i);
  }
  // On a line with brackets the values are read later by read_values; without brackets they are
  // read now into plain_values_, and read_values then copies them.
  return brackets_ > 0 || read_all_values(plain_values_);
}

bool ModelLine::refuse_item(int k) {
  LineReport{hint_, message_}.refuse(
      line_, item_refusal(items_, static_cast<std::size_t>(k), k < fields_ ? 'i' : 's'));
  return false;
}

bool ModelLine::read_values(std::vector<ModelValue>& values) {
  if (brackets_ == 0)
    values = plain_values_;
  else if (!read_all_values(values))
    return false;
  // A limit of 0 or below means the line has no bound.
  if (limit_ <= 0.0) return true;
  for (const ModelValue& v : values) {
    // A strain not given stays 0.0, so only a given strain can exceed the bound.
    if (std::fabs(v.value) > limit_ || std::fabs(v.strain) > limit_) {
      error(line_, limit_message_);
      return false;
    }
  }
  return true;
}

bool ModelLine::read_all_values(std::vector<ModelValue>& values) {
  // There is one slot per item after the fields: five items with two fields give three values.
  values.assign(static_cast<std::size_t>(std::max(0, count_ - fields_)), ModelValue{});
  for (std::size_t k = static_cast<std::size_t>(fields_); k < items_.size(); ++k) {
    int status = 0;
    if (items_[k].quoted) return refuse_item(static_cast<int>(k));
    if (!read_value_token(items_[k].text, values[k - static_cast<std::size_t>(fields_)],
                          status)) {
      // A malformed bracket is reported as a refused item; any other failed status goes to
      // read_failure.
      if (status == kBadItemStatus) return refuse_item(static_cast<int>(k));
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
