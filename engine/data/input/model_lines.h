// Line rules shared by the site-model and pair blocks of the input file.
//
// A model line is a run of items (data/input/items.h): first the whole-number
// fields (site, pair, rank and order), then the values.  A value may carry its
// EPR strain width in brackets, "2.0(0.05)".  The lines of a block are told
// apart by their number of items, so every item is a number and counts; a
// slash ends the line, and the form is chosen from the items before it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "data/input/items.h"

namespace data::input {

// One value of a model line: what the line gave for it.
struct ModelValue {
  double value = 0.0;
  double strain = 0.0;
  bool has_value = false;   // false: the item was not read (slash), keep the old value
  bool has_strain = false;  // false: no brackets, the strain twin keeps its value
};

// Reads one value item "v" or "v(w)" (blanks around w do not matter).
// Returns false with the read status set when a number cannot be read, or
// when text follows the bracket.
bool read_value_token(std::string_view token, ModelValue& out, int& status);

class ModelLine {
 public:
  // message and hint: the block's "incorrectly specified" report.
  ModelLine(const std::string& line, std::string_view message, std::string_view hint);

  // The brackets, then the rules of every line's items (an empty item, a
  // number run into letters, a decimal comma: "2,1" or "2.0(0,05)"), with the
  // m whole-number fields first, and the count of items against those allowed.
  // A refused line is reported as three plain lines (message, line, the rule
  // and hint) and the kill step.  False after any report.
  bool check(int m, std::initializer_list<int> allowed_counts);

  // Reads the m integer fields, and on a line without brackets the values too,
  // so that a value that cannot be read is reported before the fields are
  // tested.  False after the report, which names an item that is no number.
  bool read_fields(int* fields);
  // The values of the line (every item after the fields).  False after
  // io_error, or after error(line, bound message) for a value or strain beyond
  // the bound.
  bool read_values(std::vector<ModelValue>& values);
  // The largest magnitude a value of the line may have, and the message that
  // refuses a larger one (0: no bound).
  void bound(double limit, std::string_view message) {
    limit_ = limit;
    limit_message_ = message;
  }

 private:
  std::string_view line_;  // trimmed
  LineItems items_;
  std::string_view message_;
  std::string_view hint_;
  bool read_all_values(std::vector<ModelValue>& values);
  // Reports item k (0-based) that is no number of its place; returns false.
  bool refuse_item(int k);

  int fields_ = 0;
  int count_ = 0;  // items before the slash
  int brackets_ = 0;
  std::vector<ModelValue> plain_values_;  // values of a line without brackets
  double limit_ = 0.0;
  std::string_view limit_message_;
};

// Magnitudes beyond these no physical model has: an energy in cm-1 (crystal
// field, spin-orbit coupling, exchange, shift, mean field), a g value and a
// field in tesla.
constexpr double kMaxEnergy = 1e6;
constexpr double kMaxG = 100.0;
constexpr double kMaxField = 1e4;
// The physical range of an EPR line width in GHz, from a kHz to a PHz (far
// outside it the spectrum is not a finite number), the lowest EPR temperature
// in K (the low end of the temperature sweeps) and the largest rotation angle
// in degrees (a full turn).
constexpr double kMinEprWidth = 1e-6;
constexpr double kMaxEprWidth = 1e6;
constexpr double kMinEprTemperature = 1e-3;
constexpr double kMaxAngle = 360.0;

// "Energies beyond 1e6 cm-1 are not physical. <hint>", and the like for g
// values and fields.
std::string energy_bound_message(std::string_view hint);
std::string g_bound_message(std::string_view hint);
std::string field_bound_message(std::string_view hint);

// Writes what a line gave: value k (1-based) to value_at(k), its strain width to
// strain_at(k); what the line did not give keeps its old value.
template <class ValueAt, class StrainAt>
void store_values(const std::vector<ModelValue>& values, ValueAt value_at, StrainAt strain_at) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int k = static_cast<int>(i) + 1;
    if (values[i].has_value) value_at(k) = values[i].value;
    if (values[i].has_strain) strain_at(k) = values[i].strain;
  }
}

// A check on the content of a line failed: the error report with the line as
// title and the message as hint.
void line_error(const std::string& line, std::string_view message);

}  // namespace data::input
