// The pair blocks: ****Exchange, ****Antisymmetric and ****Interaction.
//
// Exchange constants and antisymmetric vectors are kept once per unordered pair,
// at (smaller, larger) site number; Interaction matrices per ordered pair, as
// written.  Values are stored in cm-1 as written.  A block gives each pair once:
// a second line for a pair would replace the values of the first and keep its
// strain widths where it gives none, so it is refused.
#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/input/model_lines.h"
#include "data/input/property_lines.h"
#include "data/input/reader.h"
#include "data/run_log.h"
#include "data/state.h"

namespace data::input {
namespace {

// Both sites must exist and differ; reported with the line as title.
bool pair_ok(const std::string& line, int a, int b, const char* what) {
  if (a < 1 || a > num_sites || b < 1 || b > num_sites) {
    line_error(line, std::string(what) + " given for a site which doesn't exist?");
    return false;
  }
  if (a == b) {
    line_error(line, std::string(what) + " given between the same site?");
    return false;
  }
  return true;
}

// The pairs a block has given so far, with their lines.
class GivenPairs {
 public:
  GivenPairs(std::string_view message, std::string_view hint) : message_(message), hint_(hint) {}
  // False, after a report naming both lines, for a pair given before.
  bool first_time(std::pair<int, int> pair, const std::string& line) {
    const auto [earlier, first] = lines_.try_emplace(pair, line);
    if (!first) fatal_lines({message_, earlier->second, line, hint_});
    return first;
  }

 private:
  std::string_view message_, hint_;
  std::map<std::pair<int, int>, std::string> lines_;
};

// Reads the pair and the values of one Exchange or Antisymmetric line into
// value(a, b, k) / strain(a, b, k).  False after a report.
bool read_pair_line(const std::string& line, std::initializer_list<int> counts,
                    const char* message, const char* hint, const char* what, RArr<3>& value,
                    RArr<3>& strain, GivenPairs& given, int pair[2], int& count) {
  ModelLine ml(line, message, hint);
  const std::string bound = energy_bound_message(hint);
  ml.bound(kMaxEnergy, bound);
  std::vector<ModelValue> values;
  if (!ml.check(2, counts) || !ml.read_fields(pair)) return false;
  if (!pair_ok(line, pair[0], pair[1], what)) return false;
  // The sites in either order name one pair.
  if (!given.first_time(std::minmax(pair[0], pair[1]), line)) return false;
  if (!ml.read_values(values)) return false;
  count = static_cast<int>(values.size());
  store_values(values, [&](int k) -> double& { return value(pair[0], pair[1], k); },
               [&](int k) -> double& { return strain(pair[0], pair[1], k); });
  return true;
}

}  // namespace

void read_exchange() {
  const Lines& lines = current();
  const char* hint = "Check: ****Exchange block";
  GivenPairs given("One pair is given twice: give it one line", hint);
  for (int k = 1; k <= lines.count(kExchange); ++k) {
    int p[2] = {0, 0};
    int count = 0;
    if (!read_pair_line(lines.line(kExchange, k), {3, 5},
                        "Exchange interactions incorrectly specified!", hint,
                        "Exchange interaction", jss, epr_strain_jss, given, p, count))
      return;
    const int a = p[0], b = p[1];
    if (count == 1) {
      // One value: isotropic exchange, its strain for all three components.
      jss(a, b, 2) = jss(a, b, 3) = jss(a, b, 1);
      epr_strain_jss(a, b, 2) = epr_strain_jss(a, b, 3) = epr_strain_jss(a, b, 1);
      epr_iso_ex_strain(a, b) = 1;
    }
    if (a > b) {
      for (int c = 1; c <= 3; ++c) {
        jss(b, a, c) = jss(a, b, c);
        epr_strain_jss(b, a, c) = epr_strain_jss(a, b, c);
        jss(a, b, c) = 0.0;
        epr_strain_jss(a, b, c) = 0.0;
      }
      epr_iso_ex_strain(b, a) = epr_iso_ex_strain(a, b);
      epr_iso_ex_strain(a, b) = 0;
    }
  }
}

void read_antisymmetric() {
  const Lines& lines = current();
  const char* hint = "Check: ****Antisymmetric block";
  GivenPairs given("One pair is given twice: give it one line", hint);
  for (int k = 1; k <= lines.count(kAntisymmetric); ++k) {
    int p[2] = {0, 0};
    int count = 0;
    if (!read_pair_line(lines.line(kAntisymmetric, k), {5},
                        "Antisymmetric interactions incorrectly specified!", hint,
                        "Antisymmetric interaction", dss, epr_strain_dss, given, p, count))
      return;
    const int a = p[0], b = p[1];
    if (a > b) {
      // The vector of the reversed pair changes sign; widths keep theirs.
      for (int c = 1; c <= 3; ++c) {
        dss(b, a, c) = -dss(a, b, c);
        epr_strain_dss(b, a, c) = epr_strain_dss(a, b, c);
        dss(a, b, c) = 0.0;
        epr_strain_dss(a, b, c) = 0.0;
      }
    }
  }
}

void read_interaction() {
  const Lines& lines = current();
  const int count = lines.count(kInteraction);
  const char* hint = "Check: ****Interaction block";
  if (count % 5 != 0) return error("Cannot parse interaction matrices", hint);
  // The pair named B A is a term of its own, the pair A B given twice is not.
  GivenPairs given("One ordered pair is given two matrices: give it one group of five lines", hint);
  // Groups of five lines: the pair, three rows of the matrix, one line not read.
  for (int g = 0; g < count / 5; ++g) {
    const std::string& pair_line = lines.line(kInteraction, 5 * g + 1);
    const LineItems items(pair_line, false);
    if (!items_ok(pair_line, items, LineForm{"i", 2}, LineReport{hint})) return;
    // A pair has no earlier site to keep.
    if (items.slashed() && items.size() < 2)
      return refuse_left_out(pair_line, "a site of the pair", "write both sites before the slash",
                             hint);
    ItemReader reader(items);
    int a = 0, b = 0;
    reader.integer(a);
    reader.integer(b);
    if (!reader.ok()) return read_failure(reader.status(), pair_line, hint);
    if (!pair_ok(pair_line, a, b, "Interaction matrix")) return;
    if (!given.first_time({a, b}, pair_line)) return;
    for (int r = 1; r <= 3; ++r) {
      const std::string& row = lines.line(kInteraction, 5 * g + 1 + r);
      ModelLine ml(row, "Interaction matrix incorrectly specified!", hint);
      const std::string bound = energy_bound_message(hint);
      ml.bound(kMaxEnergy, bound);
      std::vector<ModelValue> values;
      if (!ml.check(0, {3}) || !ml.read_fields(nullptr) || !ml.read_values(values)) return;
      store_values(values, [&](int c) -> double& { return exmat(r, c, a, b); },
                   [&](int c) -> double& { return epr_strain_exmat(r, c, a, b); });
    }
  }
}

}  // namespace data::input
