// Line forms shared by the property, EPR and Zeeman blocks of the input file (and
// the small reading helpers the Params and Fit/Survey blocks use too).
//
// Every routine that can fail reports through data::error / data::io_error (which
// run the kill step) and returns false; the caller then returns at once.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "data/input/reader.h"
#include "data/run_log.h"
#include "data/state.h"

namespace data::input {

// True when the cleaned line begins with the keyword's letters (a longer word that
// begins with them matches too).
bool begins(std::string_view line, std::string_view keyword);

// The text from the 1-based column col to the end of the line (empty past the end).
std::string_view from_col(std::string_view line, std::size_t col);

// One free-format item of each kind.
inline bool take(FreeFormat& f, double& v) { return f.real(v); }
inline bool take(FreeFormat& f, int& v) { return f.integer(v); }
inline bool take(FreeFormat& f, std::string& v) { return f.word(v); }

// Reads the items in order from text; returns 0, or the read status of the first
// failure (-1 when the text ended too early).
template <class... T>
int read_items(std::string_view text, T&... v) {
  FreeFormat f(text);
  (void)(take(f, v) && ...);
  return f.status();
}

// Lines of a fixed number of values (a keyword of one or a few numbers, the
// field and sweep lines, the lines of Spin, Orbit, MetalType and Shift, the pair
// line of Interaction, the value lines of Fit and Survey).  Items are separated
// by blanks or a comma, so a free-format read would take a decimal comma ("0,5")
// as two values, and would drop the numbers beyond those it reads, both without
// a word; such lines refuse them instead.  A comma between two digits is taken
// for a decimal comma only where it can be one on that line: one comma in a
// blank-separated token shaped like a number ("10,5", "-0,05", "1,0e-6"), in the
// place of a real value (not a site, a count or a multiplicity), where reading
// the comma as a point gives a count of numbers the line takes.  Elsewhere
// ("2,300,20", "1,2" for a pair) it separates values, as the language says.
// Only the leading numbers count: words after them, and what follows a slash,
// are read or ignored as before.
//
// places says what each place of the line holds: 'r' a real value, 'i' a whole
// number; the last letter stands for every later place.
struct LeadingNumbers {
  int count = 0;             // the numbers before a word, a slash or the end
  bool slashed = false;      // a slash ended them
  bool not_finite = false;   // the last one counted is not finite (nothing is read after it)
  bool empty_item = false;   // two commas with no value between them
  int decimal_count = -1;    // the count with the possible decimal commas read as points,
                             // -1 when the line has none
};
// At least limit + 1 numbers are counted, when the line has them.
LeadingNumbers leading_numbers(std::string_view text, int limit, std::string_view places);

// Whether a line takes `count` leading numbers (`slashed`: a slash ended them).
using CountRule = std::function<bool(int count, bool slashed)>;

// Refuses two commas with no value between them, then a possible decimal comma
// (one that gives a count the line takes: error(line, the comma message and the
// hint)), then a count the line does not take (error(line, count_message), or
// read_failure when a number is not finite).  takes tells the counts the line
// takes.  False after the report.
bool numbers_ok(const std::string& line, const LeadingNumbers& numbers, const CountRule& takes,
                std::string_view count_message, std::string_view hint);

// The same for a line whose values (text) take at most `most` numbers.
bool fixed_values_ok(const std::string& line, std::string_view text, int most,
                     std::string_view places, std::string_view hint);

// Hands each data line of the block to handle, in file order, until the job stops.
template <class Handler>
void for_each_line(Tag tag, Handler handle) {
  const Lines& lines = current();
  const int count = lines.count(tag);
  for (int k = 1; k <= count && !aborted(); ++k) handle(lines.line(tag, k));
}

// The values of a keyword line, from column col.  When they are all numbers the
// line takes that many, in the places their types give (fixed_values_ok); a
// failed read is reported with io_error and the hint.
template <class... T>
bool read_values(const std::string& line, std::size_t col, std::string_view hint, T&... v) {
  if constexpr ((std::is_arithmetic_v<T> && ...)) {
    static constexpr char places[] = {(std::is_integral_v<T> ? 'i' : 'r')..., '\0'};
    if (!fixed_values_ok(line, from_col(line, col), static_cast<int>(sizeof...(T)), places,
                         hint))
      return false;
  }
  const int st = read_items(from_col(line, col), v...);
  if (st != 0) {
    read_failure(st, line, hint);
    return false;
  }
  return true;
}

// The numbers free-format reading can take from text before it fails (a slash,
// the end of the text or an item that is not a number), at most limit + 1 of them.
// not_finite (when given) tells whether reading stopped at a number that is not
// finite, which the caller refuses.
std::vector<double> leading_reals(std::string_view text, int limit, bool* not_finite = nullptr);
std::vector<int> leading_ints(std::string_view text, int limit);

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

// The field line: "field powder N", "field vector x y z", "field angles theta phi",
// "field axial N" or the letters x, y, z.  Without powder_forms (the Zeeman block)
// only the vector, angles and letter forms exist.  message is the block's
// "... field incorrectly specified!" text, also used for a zero vector.
// Sets the orientation setting (intlevel, intcover, field_vec) of the sweep.
bool read_field_line(const std::string& line, bool powder_forms, Sweep& sweep,
                     std::string_view message, std::string_view hint);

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
