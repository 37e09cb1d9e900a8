// Internals of the input-file reader shared by the frame and the block parsers.
//
// The frame (smart_reading) cleans the file into kept lines, finds the block
// headers and runs the block parsers in a fixed order.  Each parser reads the
// data lines of its block through the current Lines and reports bad input through
// data::error / data::io_error / plain lines, then returns with the abort flag set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace data {

// Reads <workdir>/<job>.input into the model state (entry point of the reader).
void smart_reading();

namespace input {

// Tag numbers of the 23 block headers, in the order of the tag table.
enum Tag {
  kSpin = 1, kIon, kOrbit, kMetalType, kGFactor, kExchange, kAntisymmetric, kInteraction,
  kSOCoupling, kOReduction, kCrystalField, kSus, kMag, kMCE, kEPR, kSurvey, kFit, kParams,
  kZeeman, kHeatCapacity, kTensor, kShift, kEnd
};

// The cleaned, kept lines of the input file and the block structure.
struct Lines {
  std::vector<std::string> kept;  // kept[0] is line 1
  int block_line[24] = {0};       // header index per tag (1..23), 0 when not found
  int block_order[24] = {0};      // tags sorted by block_line (1..23)

  // Number of data lines of the block with tag b, and its k-th data line (1-based).
  int count(int b) const;
  const std::string& line(int b, int k) const;
};

// The lines of the job being read (valid while the block parsers run; tests may
// install their own with set_current).
const Lines& current();
void set_current(Lines lines);

// The number of integer indices that follow a fit or survey code ("ex" 3, "so" 2,
// "or" 1, "ti" 0).
int code_index_count(std::string_view code);

// A rotation of the pair a b (exrotate, or the code re) turns its coupling:
// true when a pair block gives one, or an ex or in code of ****Fit or ****Survey
// sets one (the sites named in either order); else false, after the report
// "Rotating a pair without a coupling?" with the line as title.
bool rotated_pair_coupled(const std::string& line, int a, int b);

// The survey target of the first line of ****Survey: a word beginning with r
// (the residual), or m, s, c or h (letters that begin with them) with the
// index of a field and of a temperature, "s(1,3)" (blanks around the indices
// do not matter).  False for any other text beginning with m, s, c or h.
struct SurveyTarget {
  char what = 'r';
  int field = 0, temp = 0;
};
bool parse_survey_target(std::string_view text, SurveyTarget& t);

// The value of surveyed parameter p at its step k (0 to steps - 1) of the grid
// read from the ****Survey block.
double survey_value(int p, long long k);

// The report of a data line that a TAB indents (its line, or this title for a
// line of TABs only, then the rule and the block's hint).
inline constexpr std::string_view kTabIndentMessage =
    "A line must not begin with a TAB: indent it with blanks.";
inline constexpr std::string_view kTabsOnlyTitle = "(a line of TABs only)";

// "<job>.input" and "Check: <job>.input".
std::string input_name();
std::string check_input_hint();

// Status passed to io_error for a malformed item.
constexpr int kBadItemStatus = 5010;
// Status of a number that is not finite (NaN, Infinity or beyond the range of a
// double): no model or setting has one.  read_failure reports it in words.
constexpr int kNotFiniteStatus = 5011;

// The report of a failed read of a line: error(line, "The item <item> is not a
// finite number. <hint>") for a number that is not finite, naming the first
// such item of the line, io_error(status, line, hint) for anything else.
void read_failure(int status, std::string_view line, std::string_view hint);

// Block parsers, run by the frame in this order when their block is present.
// The per-site arrays of data::num_sites sites with the frame's initial values
// (g 2, orbital reduction 1, scale factors 1, the rest 0); false when memory is
// short.
bool allocate_site_arrays();

void read_spin();
void read_ion();
void read_orbit();
void read_metaltype();
void read_gfactor();
void read_exchange();
void read_antisymmetric();
void read_interaction();
void read_soc();
void read_ored();
void read_shift();
void read_crystalfield();
void read_sus();
void read_tensor();
void read_mag();
void read_mce();
void read_epr();
void read_zeeman();
void read_heat();
void read_survey();
void read_fit();
void read_params();

// Checks across blocks and derived values, run after the last block parser.
void validate();

}  // namespace input
}  // namespace data
