// Experimental tables <job>_<obs>.exp, the calculation grids and the result arrays.
//
// read_exp_data reads the measured data of every requested observable into the
// experimental arrays of the model state and, per observable, builds the
// calculation grid (the sweep of the input in "sim", the table's first column in
// "fit" and "sur") and allocates the value-initialised result array.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/array.h"

namespace data {

// The kept rows of one table, each split into its fields.
using TableRows = std::vector<std::vector<std::string>>;

// Most lines a table may have (blank lines included) and most fields of a row.
constexpr int kTableMaxLines = 20000;
constexpr int kTableMaxFields = 99;

// Reads <workdir>/<fname> into rows: lines end with LF, CR LF or a CR alone,
// blank lines are dropped, fields are separated by blanks, TABs or a comma.
// nrows is the number of kept rows, ncols the number of fields of the first row
// minus one.  A missing table is silent in "sim" mode and fatal otherwise; an
// irregular, unreadable or oversized table, and a row separated by blanks or
// TABs that writes a comma between two digits (a decimal comma), are reported
// and end the job.
void data_read(const std::string& fname, int& nrows, int& ncols, TableRows& rows);

// Reads every table the observable letters ask for, builds the grids and allocates
// the result arrays.
void read_exp_data();

// The sweep grid: n points from low to high, equally spaced ("lin") or equally
// spaced in the logarithm ("log"); point i is i*step - step + low.  n <= 0 gives an
// empty grid, n = 1 the point low.  Returns false for another scale word.
bool sweep_grid(int n, double low, double high, std::string_view scale, Array<double, 1>& grid);

// True when field is one of the missing-value markers . ? ! # // *
bool is_missing_marker(std::string_view field);

}  // namespace data
