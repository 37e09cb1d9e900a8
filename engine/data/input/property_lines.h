// Line forms shared by the property, EPR and Zeeman blocks of the input file (and
// the small reading helpers the Params and Fit/Survey blocks use too).
//
// Every routine that can fail reports through data::error / data::io_error (which
// run the kill step) and returns false; the caller then returns at once.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "data/input/items.h"
#include "data/input/reader.h"
#include "data/run_log.h"
#include "data/state.h"

namespace data::input {

// True when the cleaned line begins with the keyword's letters (a longer word that
// begins with them matches too).
bool begins(std::string_view line, std::string_view keyword);

// The text from the 1-based column col to the end of the line (empty past the end).
std::string_view from_col(std::string_view line, std::size_t col);

// One item of each kind.
inline bool take(ItemReader& r, double& v) { return r.real(v); }
inline bool take(ItemReader& r, int& v) { return r.integer(v); }
inline bool take(ItemReader& r, std::string& v) { return r.word(v); }

template <class T>
constexpr char place_letter() {
  return std::is_integral_v<T> ? 'i' : (std::is_arithmetic_v<T> ? 'r' : 'w');
}

// Reads the items in order; returns 0, or the read status of the first failure
// (-1 when the items ended too early).
template <class... T>
int read_items(const LineItems& items, T&... v) {
  ItemReader r(items);
  (void)(take(r, v) && ...);
  return r.status();
}

// Hands each data line of the block to handle, in file order, until the job stops.
template <class Handler>
void for_each_line(Tag tag, Handler handle) {
  const Lines& lines = current();
  const int count = lines.count(tag);
  for (int k = 1; k <= count && !aborted(); ++k) handle(lines.line(tag, k));
}

// The items of a keyword line's values, from column col (just after the
// keyword's letters), when the keyword stands apart from them: a word that runs
// it into other letters ("tmags 2 4 10") is refused with the hint (nullopt);
// keyword says what its values are, for the report.
std::optional<LineItems> keyword_items(const std::string& line, std::size_t col,
                                       std::string_view hint,
                                       Keyword keyword = Keyword::numbers);

// The values of a keyword line's items, in the places their types give; words
// may follow them (a unit).  A slash may end them early: the values it leaves
// out keep what they hold.  A refused line or a failed read is reported with
// the hint.
template <class... T>
bool read_item_values(const std::string& line, const LineItems& items, std::string_view hint,
                      T&... v) {
  static constexpr char places[] = {place_letter<T>()..., '\0'};
  LineForm form;
  form.places = places;
  form.most = static_cast<int>((0 + ... + (place_letter<T>() == 'w' ? 0 : 1)));
  form.least = form.most;
  form.note_after = form.most > 0;  // a line of words takes its words only
  if (!items_ok(line, items, form, LineReport{hint})) return false;
  const int st = read_items(items, v...);
  if (st != 0) {
    read_failure(st, line, hint);
    return false;
  }
  return true;
}

// The same for the items from column col (just after the keyword's letters),
// when the keyword stands apart from them.
template <class... T>
bool read_values(const std::string& line, std::size_t col, std::string_view hint, T&... v) {
  const std::optional<LineItems> found = keyword_items(line, col, hint);
  return found && read_item_values(line, *found, hint, v...);
}

// How many of `places` values a line that read_item_values accepted gave:
// fewer only where a slash ended it.
inline int values_given(const LineItems& items, int places) {
  return std::min(static_cast<int>(items.size()), places);
}

// The report of a slash that leaves out a value the line cannot keep:
// "The slash leaves out <what>: <remedy>." with the hint, the line as title.
void refuse_left_out(const std::string& line, std::string_view what, std::string_view remedy,
                     std::string_view hint);
// A slash that leaves out a value no default and no earlier line of the
// keyword gives: "The slash leaves out <what>, which no earlier <keyword> line
// of the block or its default gives: write it before the slash."
void refuse_nothing_kept(const std::string& line, std::string_view what,
                         std::string_view keyword, std::string_view hint);

// The values of a list line, from column col: every number, at most
// kMaxListValues of them ("A maximum of 100 values per line is supported."),
// after the rules of every line; words may follow them.  False after the
// report with the hint.
bool read_list_values(const std::string& line, std::size_t col, std::string_view hint,
                      std::vector<double>& out);
bool read_list_values(const std::string& line, std::size_t col, std::string_view hint,
                      std::vector<int>& out);

// A keyword that takes no value, which a longer word that begins with it names
// too ("autoscaled"): words may follow it ("single crystal"), which are not
// read, but no number.  False after the report with the hint.
bool no_values(const std::string& line, std::string_view hint);

// Largest number of values on one list line.
constexpr int kMaxListValues = 100;

// Bounds of the counts a job may ask for, far above what any real job uses, so
// that no count can make a job run for days or ask for more memory than exists:
// the points of a sweep (as many as the rows of an experimental table), the
// level of a powder grid, the directions of an axial grid, the intervals of
// the MCE field integration and the points of a survey grid (the product of
// the steps of its parameters; each point is one evaluation of the model).
constexpr int kMaxSweepPoints = 20000;
constexpr int kMaxPowderLevel = 20;
constexpr int kMaxAxialDirections = 10000;
constexpr int kMaxIntegration = 10000;
constexpr int kMaxSurveyPoints = 1000000;

// The field lines of one block: "field powder N", "field axial N" (without
// powder_forms, the Zeeman block, neither exists, nor the mean over the three
// axes), "field vector x y z", "field angles theta phi", or one word of the
// letters x, y and z.  Each sets
// the orientation setting (intlevel, intcover, field_vec) of the sweep.
// message is the block's "... field incorrectly specified!" text, for a word
// of letters that names no direction and for a zero vector.  A slash may leave
// out values a form keeps: those of the block's last line of that form, or the
// block's default grid when it is of that form ("field powder /" keeps level 3
// in ****Mag); "field /" changes nothing.
class FieldLines {
 public:
  FieldLines(Sweep& sweep, bool powder_forms, std::string_view message, std::string_view hint);
  // False after the report.
  bool read(const std::string& line);

 private:
  bool read_letters(const std::string& line, const LineItems& items);
  bool read_count(const std::string& line, std::size_t col, std::string_view form,
                  std::optional<int>& kept);
  bool read_direction(const std::string& line, std::size_t col, std::string_view form);

  Sweep& sweep_;
  bool powder_forms_;
  std::string_view message_;
  std::string_view hint_;
  // What each form keeps where a slash leaves its values out (empty: nothing).
  std::optional<int> powder_, axial_;
  std::optional<std::array<double, 3>> vector_;
  std::optional<std::array<double, 2>> angles_;
};

// The sweep line "sweep low high points [scale]" of a temperature or a field axis.
enum class SweepAxis { kTemperature, kField };
// Sets the grid (low, high, points, scale) of the sweep.
bool read_sweep_line(const std::string& line, SweepAxis axis, Sweep& sweep,
                     std::string_view hint);

// A list line: the numbers from column col replace the list and its count.  The
// first entry for which bad() holds is reported with error(line, message); with
// max_field > 0 the entries are fields, and one beyond max_field is refused too.
bool read_list_line(const std::string& line, std::size_t col, RArr<1>& list, int& count,
                    bool (*bad)(double), std::string_view message, std::string_view hint,
                    double max_field = 0.0);

// What the ****EPR block accepts for a line width (GHz), a Voigt fraction and a
// mosaic spread, and the ****Params block for an impurity fraction, with their
// messages for other values; the ****Fit and ****Survey blocks check their
// parameters against the same.
bool epr_width_bad(double w);
bool epr_width_unphysical(double w);  // positive, but outside 1e-6 .. 1e6 GHz
bool voigt_bad(double v);             // outside 0 .. 1
bool mosaic_bad(double m);
inline bool impurity_fraction_bad(double f) { return f < 0.0; }
inline constexpr std::string_view kWidthRangeMessage = "EPR linewidths must be positive values!";
inline constexpr std::string_view kWidthPhysicalMessage =
    "EPR linewidths must lie between 1e-6 and 1e6 GHz.";
inline constexpr std::string_view kVoigtRangeMessage =
    "EPR voigt coefficients must be positive values!";
inline constexpr std::string_view kVoigtAboveOneMessage =
    "EPR voigt coefficients must not exceed 1.";
inline constexpr std::string_view kMosaicRangeMessage =
    "EPR mosaic parameters must be positive values!";
inline constexpr std::string_view kImpurityFractionMessage =
    "Impurity fraction must be a positive quantity";

// error(line, "Unrecognized command. " + hint).
void unrecognized(const std::string& line, std::string_view hint);

}  // namespace data::input
