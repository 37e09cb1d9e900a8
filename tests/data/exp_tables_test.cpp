// Experimental tables reader, sweep grids and result arrays.
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/exp_tables.h"
#include "data/memory.h"
#include "table_job.h"

namespace {

using data::read_exp_data;
using zan_test::TableJob;
using Strings = std::vector<std::string>;
using Doubles = std::vector<double>;

// The fixture builds on TableJob. It adds epr_job, which writes an EPR table to match the
// frequency and type lists it sets up.
class ExpTables : public TableJob {
 protected:
  // A fresh job of mode `mode` with the EPR letter, one frequency per entry of
  // types (its spectrum type), one temperature, the wavelet comparison as asked,
  // and the table job_epr.exp of one row per field, with an intensity for each
  // frequency.
  void epr_job(const char* mode, const std::vector<int>& types, const char* fields,
               bool wavelet = false) {
    // Starts from a fresh table job. Every case in the loops that follow calls epr_job, so nothing
    // set by an earlier case is carried over.
    table_job();
    use(mode, "e");
    const int numf = static_cast<int>(types.size());
    // The frequency count is set together with the allocation. The frequencies themselves are left
    // unset, because these tests check only the types, the count and the table.
    data::epr_numf = numf;
    data::epr_freqs.allocate(numf);
    data::epr_type.allocate(numf);
    // types is indexed from 0 and epr_type from 1, which is why the index is shifted by one.
    for (int f = 1; f <= numf; ++f) data::epr_type(f) = types[static_cast<std::size_t>(f - 1)];
    // Only one temperature is given, so each table row holds exactly numf intensity columns after
    // the field.
    list(data::epr_temps, data::epr_numt, {5});
    data::wavelet_error = wavelet ? 1 : 0;
    std::istringstream in(fields);
    std::string table;
    // The intensity keeps counting across the whole table, so every cell is distinct. For example,
    // fields 0.3 0.31 with two frequencies give the rows "0.3 1 2" and "0.31 3 4".
    int intensity = 0;
    // The field string is split at whitespace, and each piece becomes the abscissa of one row.
    for (std::string b; in >> b;) {
      table += b;
      for (int f = 1; f <= numf; ++f) table += " " + std::to_string(++intensity);
      table += "\n";
    }
    dir.write("job_epr.exp", table);
  }
};

// -------------------------------------------------------------------- layouts

TEST_F(ExpTables, EveryLayoutOfOneTableReadsTheSame) {
  struct Layout {
    const char* what;
    const char* text;
  };
  // Every layout describes the same three rows. They differ only in separators, blank lines, line
  // ends and exponent letters, including D and lower-case d.
  const Layout layouts[] = {
      {"single blanks", "2 0.37 0.36\n10 0.375 0.37\n300 0.376 0.375\n"},
      {"TABs", "2\t0.37\t0.36\n10\t\t0.375\t0.37\n300\t0.376\t0.375\n"},
      {"blank runs and leading blanks", "   2   0.37  0.36\n 10 0.375     0.37\n\t 300 0.376 0.375\n"},
      {"commas", "2,0.37,0.36\n10 , 0.375 ,0.37\n300, 0.376,0.375\n"},
      {"blank lines before, between and after",
       "\n  \n2 0.37 0.36\n\n\t\n\n10 0.375 0.37\n300 0.376 0.375\n\n \n"},
      {"CRLF line ends", "2 0.37 0.36\r\n10 0.375 0.37\r\n\r\n300 0.376 0.375\r\n"},
      {"CR line ends (an old Mac editor)", "2 0.37 0.36\r10 0.375 0.37\r\r300 0.376 0.375\r"},
      {"mixed line ends", "2 0.37 0.36\r10 0.375 0.37\r\n300 0.376 0.375\n"},
      {"no final line end", "2 0.37 0.36\n10 0.375 0.37\n300 0.376 0.375"},
      {"exponents with E and D", "2 3.7E-1 0.36\n1.0d1 0.375 3.7D-01\n3e2 0.376 0.375\n"},
  };
  // Each layout gets a fresh fit job on job_sus.exp. The table must hold two value columns,
  // because the susceptibility sweep is given two fields.
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.what);
    table_job();
    use("fit", "s");
    // list sets both the fields and their count sus_numb. A different number of value columns
    // would be refused by the count check.
    list(data::sus_fields, data::sus_numb, {0.1, 1.0});
    dir.write("job_sus.exp", l.text);
    read_exp_data();
    ASSERT_FALSE(killed()) << zan_test::text_log();
    EXPECT_EQ(data::sus_exp_numt, 3);
    EXPECT_EQ(data::sus_exp_numb, 2);
    EXPECT_EQ(values(data::sus_exp_temps), (Doubles{2, 10, 300}));
    // The values run row by row and, within a row, column by column. sus_exp(b, t) is therefore
    // column b of row t, as the test of long rows shows.
    EXPECT_EQ(values(data::sus_exp), (Doubles{0.37, 0.36, 0.375, 0.37, 0.376, 0.375}));
    // The fit's grid is the table's first column and the result array follows it.
    EXPECT_EQ(data::sus_numt, 3);
    EXPECT_EQ(values(data::sus_temps), (Doubles{2, 10, 300}));
    // In a fit the result array is sized as fields by the table's rows, here 2 by 3.
    EXPECT_EQ(data::sus_calc.extent(1), 2);
    EXPECT_EQ(data::sus_calc.extent(2), 3);
  }
}

TEST_F(ExpTables, MarkersAreMissingValuesInValueFieldsOnly) {
  use("sim", "m");
  // Every marker and NaN reads as a missing value, but only in a value column. A marker in the
  // abscissa column is refused with an IO error in the message cases.
  dir.write("job_mag.exp", "1 . ?\n2 ! #\n3 // *\n4 5.5 NaN\n");
  read_exp_data();
  ASSERT_FALSE(killed());
  // Four rows of two values make 8 entries. mag_exp(t, r) is column t of row r.
  ASSERT_EQ(data::mag_exp.size(), 8);
  for (int r = 1; r <= 3; ++r)
    for (int t = 1; t <= 2; ++t) EXPECT_TRUE(std::isnan(data::mag_exp(t, r))) << r << " " << t;
  EXPECT_EQ(data::mag_exp(1, 4), 5.5);
  EXPECT_TRUE(std::isnan(data::mag_exp(2, 4)));
  EXPECT_EQ(values(data::mag_exp_fields), (Doubles{1, 2, 3, 4}));
  // In a simulation the grid stays the sweep of the input.
  EXPECT_EQ(values(data::mag_fields), (Doubles{0, 3.5, 7}));
}

// The 13 value columns make two full groups of six, and the thirteenth column is dropped. The
// group count becomes tensor_exp_numb and the row count tensor_exp_numt.
TEST_F(ExpTables, TensorTableIsReadInWholeGroupsOfSix) {
  use("fit", "t");
  list(data::tensor_fields, data::tensor_numb, {0.1, 1.0});
  // The first row has abscissa 5 and the values 1 to 13. The second row has abscissa 50 and the
  // values 101 to 113.
  std::string row1 = "5", row2 = "50";
  for (int c = 1; c <= 13; ++c) {
    row1 += " " + std::to_string(c);
    row2 += " " + std::to_string(100 + c);
  }
  dir.write("job_tensor.exp", row1 + "\n" + row2 + "\n");
  read_exp_data();
  ASSERT_FALSE(killed()) << zan_test::text_log();
  EXPECT_EQ(data::tensor_exp_numb, 2);  // the 13th column is ignored
  EXPECT_EQ(data::tensor_exp_numt, 2);
  for (int b = 1; b <= 2; ++b)
    for (int c = 1; c <= 6; ++c) {
      // tensor_exp(b, t, c) is column 6*(b-1)+c of row t. For example, b=2 and c=1 take column 7,
      // which holds 7 in row 1 and 107 in row 2.
      EXPECT_EQ(data::tensor_exp(b, 1, c), 6 * (b - 1) + c);
      EXPECT_EQ(data::tensor_exp(b, 2, c), 100 + 6 * (b - 1) + c);
    }
  EXPECT_EQ(values(data::tensor_temps), (Doubles{5, 50}));
  // The third extent of the result array is the six components of one group.
  EXPECT_EQ(data::tensor_calc.extent(3), 6);
}

TEST_F(ExpTables, GTableGivesThreeValuesForGAndAxesForD) {
  // Thirteen values: three g values, then nine axis components, then a 99 that neither mode reads.
  const char* row = "1.9 2.0 2.1 1 0 0 0 0.6 0.8 0 -0.8 0.6 99\n";
  // Mode letter g reads only the three g values and leaves the axis array unallocated.
  use("fit", "g");
  dir.write("job_G.exp", row);
  read_exp_data();
  ASSERT_FALSE(killed());
  EXPECT_EQ(data::g_numexp, 1);
  EXPECT_EQ(values(data::g_exp), (Doubles{1.9, 2.0, 2.1}));
  EXPECT_FALSE(data::gdir_exp.allocated());
  EXPECT_EQ(data::levs_calc.extent(1), 4);  // needed by the g-tensor search

  // Starts a fresh job so that the d read begins without the arrays of the g read.
  table_job();
  use("fit", "d");
  dir.write("job_G.exp", row);
  read_exp_data();
  ASSERT_FALSE(killed());
  EXPECT_EQ(values(data::g_exp), (Doubles{1.9, 2.0, 2.1}));
  // gdir_exp(component, axis, tensor): the axes follow the g values, x y z each.
  EXPECT_EQ(values(data::gdir_exp), (Doubles{1, 0, 0, 0, 0.6, 0.8, 0, -0.8, 0.6}));
}

TEST_F(ExpTables, LevelsTableWithMarkersAndMoreRowsThanLevelsInSimulation) {
  use("sim", "l");
  // With two states, a simulation still accepts three level rows. A fit with more rows than states
  // is refused in the message cases.
  data::totaldim = 2;
  // The row holding a dot becomes a missing level and still counts as one of the three rows.
  dir.write("job_levels.exp", "0\n.\n12.5\n");
  read_exp_data();
  ASSERT_FALSE(killed());
  EXPECT_EQ(data::levs_numexp, 3);
  EXPECT_EQ(data::levs_exp(1), 0.0);
  EXPECT_TRUE(std::isnan(data::levs_exp(2)));
  EXPECT_EQ(data::levs_exp(3), 12.5);
  // The computed levels are sized by totaldim, not by the number of rows in the table.
  EXPECT_EQ(data::levs_calc.extent(1), 2);
}

TEST_F(ExpTables, EprTableColumnsAreFrequencyOuterTemperatureInner) {
  use("fit", "e");
  list(data::epr_freqs, data::epr_numf, {1e-24, 2e-24});
  list(data::epr_temps, data::epr_numt, {2, 5, 10});
  // Two frequencies by three temperatures give six value columns per row. The rows are written
  // with field 0.30 first and 0.10 second.
  dir.write("job_epr.exp", "0.30 11 12 13 21 22 23\n0.10 111 112 113 121 122 123\n");
  read_exp_data();
  ASSERT_FALSE(killed()) << zan_test::text_log();
  EXPECT_EQ(data::epr_exp_numb, 2);
  EXPECT_EQ(data::epr_exp_numtf, 6);
  for (int f = 1; f <= 2; ++f)
    for (int t = 1; t <= 3; ++t) {
      // Column (f-1)*3+t holds frequency f at temperature t. For example, column 5 of row 1 holds
      // 22, which is f=2 and t=2.
      EXPECT_EQ(data::epr_exp(f, t, 1), 10 * f + t);
      EXPECT_EQ(data::epr_exp(f, t, 2), 100 + 10 * f + t);
    }
  // The fit's field points are the table's, in file order.
  EXPECT_EQ(data::epr_numb, 2);
  // The fit keeps the rows in file order, falling fields included, and does not sort them.
  EXPECT_EQ(values(data::epr_fields), (Doubles{0.30, 0.10}));
  // The third extent of the EPR result array follows the table's two field points.
  EXPECT_EQ(data::epr_calc.extent(3), 2);
}

TEST_F(ExpTables, DerivativeSpectraOfAFitNeedDistinctNeighbouringFields) {
  // The first derivative divides by the distance of a row's two neighbours (of
  // the two rows, with two), the second derivative by that of a row and the next.
  struct Case {
    const char* mode;
    int type;
    const char* table;
    Strings lines;  // empty: accepted
  };
  // Builds the two lines expected when the rows a and b share one field.
  const auto same = [](int a, int b) {
    return Strings{"Rows " + std::to_string(a) + " and " + std::to_string(b) +
                       " have the same field: a derivative spectrum needs distinct fields",
                   "Check: job_epr.exp"};
  };
  // Rows 2 and 3 share 0.31. Type 2 divides by the distance between rows 2 and 3 and is refused.
  // Type 1 divides by the distance between rows 1 and 3 (0.30 to 0.31) and between rows 2 and 4
  // (0.31 to 0.32), and is accepted.
  const char* repeated_pair = "0.30 1\n0.31 2\n0.31 3\n0.32 4\n";
  // With three equal rows, type 1 names rows 1 and 3, the neighbours of row 2. With two equal rows
  // it names rows 1 and 2. Types 0 and -1 and the simulation accept the repeated pair.
  const Case cases[] = {
      {"fit", 2, repeated_pair, same(2, 3)},
      {"fit", 1, repeated_pair, {}},
      {"fit", 1, "0.30 1\n0.30 2\n0.30 3\n", same(1, 3)},
      {"sur", 1, "0.33 1\n0.33 2\n", same(1, 2)},
      // Too few rows for a second difference: refused, but not for their fields.
      {"fit", 2, "0.33 1\n0.33 2\n",
       {"The table has 2 rows, at which a second derivative spectrum (type 2) is zero: it needs "
        "3 rows or more",
        "Check: job_epr.exp"}},
      {"fit", 0, repeated_pair, {}},
      {"fit", -1, repeated_pair, {}},
      {"sim", 2, repeated_pair, {}},  // the simulation computes on its sweep
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " type " + std::to_string(c.type) + "\n" + c.table);
    table_job();
    use(c.mode, "e");
    list(data::epr_freqs, data::epr_numf, {1e-24});
    list(data::epr_temps, data::epr_numt, {5});
    data::epr_type.allocate(1);
    data::epr_type(1) = c.type;
    dir.write("job_epr.exp", c.table);
    read_exp_data();
    // A case must kill the job exactly when it expects lines, and its messages must then equal
    // those lines.
    EXPECT_EQ(killed(), !c.lines.empty()) << zan_test::text_log();
    if (!c.lines.empty()) {
      EXPECT_EQ(messages(), c.lines);
    }
  }
}

// A spectrum is zero at every row of a table too short for its form (the
// integral runs from 0 at the first field, a derivative needs 2 or 3 points):
// a fit on such a table would compare against a spectrum no parameter changes.
TEST_F(ExpTables, AFitRefusesATableOnWhichItsSpectrumIsZero) {
  struct Case {
    const char* mode;
    std::vector<int> types;  // one per frequency; the table has a column each
    const char* fields;      // one row per field
    std::string first;       // the report's first line; empty: accepted
  };
  // Builds the first line of the report from where the table falls short, the spectrum form, which
  // type it is and what that type needs.
  const auto zero = [](const std::string& where, const std::string& form,
                       const std::string& which, const std::string& need) {
    return where + ", at which " + form + " (" + which + ") is zero: it needs " + need +
           " or more";
  };
  const std::string integral = "an integral spectrum", first = "a first derivative spectrum",
                    second = "a second derivative spectrum";
  // An integral needs two distinct fields, so three rows of equal field are refused while 0.3 0.3
  // 0.31 passes. A first derivative needs two rows and a second derivative three, whatever their
  // fields. When several frequencies are given, the message names the frequency whose type fails.
  const Case cases[] = {
      {"fit", {-1}, "0.3", zero("The table has 1 row", integral, "type -1", "2 fields")},
      {"sur", {-1}, "0.3 0.3 0.3",
       zero("Every row of the table has the same field", integral, "type -1", "2 fields")},
      {"fit", {-1}, "0.3 0.3 0.31", ""},
      {"fit", {1}, "0.3", zero("The table has 1 row", first, "type 1", "2 rows")},
      {"fit", {1}, "0.3 0.31", ""},
      {"sur", {2}, "0.3", zero("The table has 1 row", second, "type 2", "3 rows")},
      {"fit", {2}, "0.3 0.31", zero("The table has 2 rows", second, "type 2", "3 rows")},
      {"fit", {2}, "0.3 0.31 0.32", ""},
      {"fit", {0}, "0.3", ""},  // an absorption of one row
      {"fit", {0, 2}, "0.3 0.31",
       zero("The table has 2 rows", second, "type 2 of frequency 2", "3 rows")},
      {"sim", {2}, "0.3", ""},  // the simulation computes on its sweep
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.fields + " type of the last frequency " +
                 std::to_string(c.types.back()));
    // Sets up the frequencies, types and table through epr_job, with a single temperature.
    epr_job(c.mode, c.types, c.fields);
    read_exp_data();
    if (c.first.empty()) {
      EXPECT_FALSE(killed()) << zan_test::text_log();
      continue;
    }
    EXPECT_TRUE(killed());
    EXPECT_EQ(messages(), (Strings{c.first, "Check: job_epr.exp"}));
  }
}

TEST_F(ExpTables, FieldsThatASpectrumReadsAsASweepMustRiseOrFall) {
  // Derivatives take differences of neighbouring rows, the integral sums
  // trapezoids from the first row and the wavelet comparison transforms along
  // the rows; an absorption compared point by point reads each row alone.
  struct Case {
    const char* what;
    const char* mode;
    std::vector<int> types;  // one per frequency; the table has a column each
    bool wavelet;
    const char* fields;      // one row per field
    int row;                 // the first row of the pair named; 0: accepted
    const char* form;
  };
  const char* derivative = "a derivative spectrum";
  // The first rising or falling pair sets the direction, and the first pair against it is named.
  // In 0.300 0.305 0.310 0.320 0.315 0.325, rows 4 and 5 fall after rows 1 and 2 rose. An
  // absorption is checked only when wavelets compare it, and a simulation is never checked.
  const Case cases[] = {
      {"rising", "fit", {1}, false, "0.300 0.305 0.310 0.315 0.320", 0, ""},
      {"falling", "fit", {1}, false, "0.320 0.315 0.310 0.305 0.300", 0, ""},
      {"swapped pair in the middle", "fit", {1}, false, "0.300 0.305 0.310 0.320 0.315 0.325", 4,
       derivative},
      // The first two rows set the direction, so the next pair is the one named.
      {"swapped pair at the start", "fit", {1}, false, "0.305 0.300 0.310 0.315", 2, derivative},
      {"swapped pair at the end", "fit", {2}, false, "0.300 0.305 0.315 0.310", 3, derivative},
      {"falling with a swapped pair", "sur", {1}, false, "0.320 0.315 0.305 0.310 0.300", 3,
       derivative},
      // Equal first rows set no direction (the second difference allows them).
      {"equal first rows, then back", "fit", {2}, false, "0.300 0.300 0.310 0.305", 3, derivative},
      // Out of order is named before the equal fields of rows 1 and 3.
      {"turning back to the first field", "fit", {1}, false, "0.300 0.305 0.300", 2, derivative},
      {"derivative at the second frequency", "fit", {0, 1}, false, "0.300 0.310 0.305", 2,
       derivative},
      {"integral", "fit", {-1}, false, "0.300 0.310 0.305", 2, "an integral spectrum"},
      {"absorption", "fit", {0}, false, "0.300 0.310 0.305 0.315", 0, ""},
      {"absorption compared by wavelets", "fit", {0}, true, "0.300 0.310 0.305 0.315", 2,
       "a spectrum compared by its wavelet transform"},
      {"simulation, which computes on its sweep", "sim", {1}, false, "0.300 0.310 0.305", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    epr_job(c.mode, c.types, c.fields, c.wavelet);
    read_exp_data();
    if (c.row == 0) {
      EXPECT_FALSE(killed()) << zan_test::text_log();
      continue;
    }
    // The message names the pair by its first row and the next one, and describes the spectrum
    // form that caused the check.
    EXPECT_EQ(messages(),
              (Strings{"Rows " + std::to_string(c.row) + " and " + std::to_string(c.row + 1) +
                           " are out of order: the fields of " + c.form +
                           " must rise, or fall, from the first row to the last",
                       "Check: job_epr.exp"}));
    EXPECT_TRUE(killed());
  }
}

TEST_F(ExpTables, DecimalCommasAreRefusedWhereBlanksSeparateTheItems) {
  // Rows are counted without the blank lines, as in every message of a table.
  struct Case {
    const char* what;
    const char* letters;
    const char* file;
    const char* text;
    const char* item;  // the decimal comma named; nullptr: read as `read`
    int row;
    Doubles read;      // the stored values (abscissae first)
  };
  // Where blanks or TABs separate the items, an item with a comma inside a number is refused by
  // name, even in an exponent form such as -2,25e-3. Where commas stand between the items, with or
  // without blanks or TABs after them, each comma separates two numbers.
  const Case cases[] = {
      {"g values", "g", "job_G.exp", "2.0 2.0 2.1\n\n2.0 2.0 2.1\n2,00 2,00 2,20\n", "2,00", 3, {}},
      {"a value column", "s", "job_sus.exp", "2 0.37 0.36\n\n10 0.375 0,37\n", "0,37", 2, {}},
      {"the abscissa", "s", "job_sus.exp", "2,5 0.37 0.36\n", "2,5", 1, {}},
      {"TABs between the items", "s", "job_sus.exp", "2\t0,37\t0.36\n", "0,37", 1, {}},
      {"an EPR intensity", "e", "job_epr.exp", "0.30 1.5\n0.31 -2,25e-3\n", "-2,25e-3", 2, {}},
      {"a levels row with blanks", "l", "job_levels.exp", "0 4,5\n", "4,5", 1, {}},
      // Blank lines and the separating lines count; a row may span lines.
      {"a matrix element", "x", "job_me.exp", "1\n0\n0 1\n--\n1 0\n\n0 1,5\n", "1,5", 6, {}},
      // Comma-separated rows, as spreadsheets export them, read as before.
      {"commas and points", "s", "job_sus.exp", "12.28,0.2473,0.25\n", nullptr, 0,
       {12.28, 0.2473, 0.25}},
      {"commas followed by blanks", "s", "job_sus.exp", "12.28, 0.2473, 0.25\n", nullptr, 0,
       {12.28, 0.2473, 0.25}},
      {"commas followed by TABs", "s", "job_sus.exp", "12.28,\t0.2473 ,\t0.25\n", nullptr, 0,
       {12.28, 0.2473, 0.25}},
      {"commas between g values", "g", "job_G.exp", "1.98, 2.01, 2.2\n", nullptr, 0,
       {1.98, 2.01, 2.2}},
      // A levels row is read for its first number.
      {"a levels row 4,5", "l", "job_levels.exp", "0,5\n4,5\n", nullptr, 0, {0, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    table_job();
    use("sim", c.letters);
    // Two states are enough for the two level rows. The three lists that follow set the sweeps
    // that the sus and EPR letters need, so that only the table decides each case.
    data::totaldim = 2;
    list(data::sus_fields, data::sus_numb, {0.1, 1.0});
    list(data::epr_freqs, data::epr_numf, {1e-24});
    list(data::epr_temps, data::epr_numt, {5});
    dir.write(c.file, c.text);
    // The reader's progress printing is captured and thrown away so that it stays out of the test
    // output.
    testing::internal::CaptureStdout();
    read_exp_data();
    testing::internal::GetCapturedStdout();
    if (c.item != nullptr) {
      EXPECT_EQ(messages(), (Strings{"Row " + std::to_string(c.row) + " holds a decimal comma (" +
                                         c.item + "): write a decimal with a point",
                                     std::string("Check: ") + c.file}));
      EXPECT_TRUE(killed());
      continue;
    }
    ASSERT_FALSE(killed()) << zan_test::text_log();
    Doubles read;
    // For the sus cases the abscissae come first and are followed by every value, which matches
    // the order of the expected read values.
    if (c.letters[0] == 's') {
      read = values(data::sus_exp_temps);
      for (double v : data::sus_exp) read.push_back(v);
    } else if (c.letters[0] == 'g') {
      read = values(data::g_exp);
    } else {
      read = values(data::levs_exp);
    }
    EXPECT_EQ(read, c.read);
  }
}

TEST_F(ExpTables, AFitOnGValuesWithDecimalCommasIsRefusedBeforeItsFirstEvaluation) {
  // Split at its commas the row would read as g = 2, 0, 2: the fit would run
  // to its bound and end normally.
  dir.write("j.input",
            "****Spin\n1\n****GFactor\n1 2.0 2.0 2.1\n****Fit\nsimplex\n1.8 2.1 2.4\n"
            "gf 1 3\n--\n****Params\nopmode fit g\n****End\n");
  // The whole job is run from its input file. The three g values are written with decimal commas
  // only.
  dir.write("j_G.exp", "2,00 2,00 2,20\n");
  zan_test::run_job(dir.str(), "j");
  const Strings body = zan_test::run_log_body("j");
  ASSERT_GE(body.size(), 2u) << zan_test::text_log();
  // The report must be the last two lines of the run's log body.
  EXPECT_EQ(Strings(body.end() - 2, body.end()),
            (Strings{"Row 1 holds a decimal comma (2,00): write a decimal with a point",
                     "Check: j_G.exp"}));
  // Checking rfind from position 0 tests whether a line starts with Iteration. No such line may
  // appear, because the refusal has to come before the first evaluation.
  for (const auto& line : body) EXPECT_EQ(line.rfind("Iteration", 0), std::string::npos) << line;
  EXPECT_FALSE(zan_test::ended_normally());
  // The run must not end normally and must not write a result file for the g fit.
  EXPECT_FALSE(dir.exists("j_G.res"));
}

TEST_F(ExpTables, MatrixElementRowsMayContinueOverLines) {
  use("fit", "x");
  // With two states, each block holds two rows of two values.
  data::totaldim = 2;
  // Block 1 with a row over two lines and a blank line inside it, block 2 with
  // extra values after a row (ignored), block 3 with commas.
  dir.write("job_me.exp",
            "1\n2\n3 4\n-- separator --\n5 6 99\n7 8\n\n9,10\n\n11 , 12\n");
  testing::internal::CaptureStdout();
  read_exp_data();
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(killed()) << zan_test::text_log();
  // The reader's printing must be exactly these two lines: the allocation and then the read.
  EXPECT_EQ(out, "allocating mes\nread mes\n");
  // me_exp(c, i, j): row i of block c.
  const double want[3][2][2] = {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}, {{9, 10}, {11, 12}}};
  for (int c = 1; c <= 3; ++c)
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) EXPECT_EQ(data::me_exp(c, i, j), want[c - 1][i - 1][j - 1]);
  // The computed array holds 12 values, which is 3 blocks of 2 by 2.
  EXPECT_EQ(data::me_calc.size(), 12);
}

TEST_F(ExpTables, MissingTablesAreSilentInSimulation) {
  // Every letter is asked for and no table file exists, yet the simulation must record nothing at
  // all.
  use("sim", "stmchlgxe");
  list(data::sus_fields, data::sus_numb, {0.1});
  list(data::epr_freqs, data::epr_numf, {1e-24});
  list(data::epr_temps, data::epr_numt, {5});
  testing::internal::CaptureStdout();
  read_exp_data();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(zan_test::recording().text.empty()) << zan_test::text_log();
  EXPECT_EQ(data::sus_exp_numt, 0);
  // Without a table, the simulation keeps the sweep of its input as the grid.
  EXPECT_EQ(values(data::sus_temps), (Doubles{2, 151, 300}));
  // The first extent of the result array follows sus_numb, which is 1 here.
  EXPECT_EQ(data::sus_calc.extent(1), 1);
  EXPECT_EQ(data::levs_numexp, 0);
  // The EPR result array takes its field count from the input sweep, which has 3 points.
  EXPECT_EQ(data::epr_calc.extent(3), 3);
}

TEST_F(ExpTables, FitGridIsTheTableUnsortedAndZeemanIsAlwaysSwept) {
  use("fit", "sz");
  list(data::sus_fields, data::sus_numb, {0.1});
  // The temperatures are out of order and 10 appears twice. A fit keeps both, so the grid has 7
  // points.
  dir.write("job_sus.exp", "300 1\n2 2\n50 3\n10 4\n10 5\n1.8 6\n100 7\n");
  read_exp_data();
  ASSERT_FALSE(killed());
  EXPECT_EQ(data::sus_numt, 7);
  EXPECT_EQ(values(data::sus_temps), (Doubles{300, 2, 50, 10, 10, 1.8, 100}));
  // Zeeman has no table here, and its grid stays the input sweep even in a fit.
  EXPECT_EQ(values(data::zee_fields), (Doubles{0, 1, 2}));
  EXPECT_EQ(data::zee_calc.extent(1), 4);
  EXPECT_EQ(data::zee_calc.extent(2), 3);
}

// ------------------------------------------------------------------- messages

struct MessageCase {
  const char* what;
  const char* mode;
  const char* letters;
  const char* file;     // nullptr: no table written
  std::string content;
  // The lines expected before the kill. nullptr in file means no table is written for the case.
  Strings lines;        // the lines sent before the kill banner
};

// GoogleTest calls this to print a parameter, so failure output shows the case's description
// instead of its bytes.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.what; }

class ExpTableMessages : public TableJob, public ::testing::WithParamInterface<MessageCase> {};

// Every sweep, the frequencies, the temperatures and totaldim are set in each case, so that only
// the table file decides the outcome.
TEST_P(ExpTableMessages, RefusedTableSendsItsLinesThenTheKillStep) {
  const MessageCase& c = GetParam();
  use(c.mode, c.letters);
  list(data::sus_fields, data::sus_numb, {0.1, 1.0});
  list(data::mag_temps, data::mag_numt, {2, 4, 10, 20});
  list(data::tensor_fields, data::tensor_numb, {0.1});
  list(data::epr_freqs, data::epr_numf, {1e-24, 2e-24});
  list(data::epr_temps, data::epr_numt, {2, 5, 10});
  data::totaldim = 4;
  const std::string file = c.file ? c.file : "";
  // A file name that ends in a slash makes a folder with the table's name, so opening it fails
  // with IO error 21.
  if (!file.empty() && file.back() == '/')
    std::filesystem::create_directory(dir.path() / file);  // a folder in place of the table
  else if (!file.empty())
    dir.write(file, c.content);
  testing::internal::CaptureStdout();
  read_exp_data();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(killed()) << zan_test::text_log();
  EXPECT_EQ(messages(), c.lines);
}

// Writes n rows that are numbered from 1, each followed by two values.
std::string many_lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::to_string(i + 1) + " 1 2\n";
  return s;
}

// The count includes the abscissa, so wide_row(100) writes 100 fields in total.
std::string wide_row(int fields) {
  std::string s = "1";
  for (int i = 1; i < fields; ++i) s += " 0.5";
  return s + "\n";
}

const char* const kSus = "Check: job_sus.exp";

// Order matters in several cases. For sus, a bad value is reported before the column count. For
// EPR, the column count is reported before a bad value. A tensor row with five value columns makes
// no group of six and reads as no data. The limit cases use 20001 lines and 100 fields.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ExpTableMessages,
    ::testing::Values(
        MessageCase{"missing table in a fit", "fit", "m", nullptr, "", {"job_mag.exp not found"}},
        MessageCase{"missing table in a survey", "sur", "s", nullptr, "", {"job_sus.exp not found"}},
        MessageCase{"table that cannot be read", "sim", "s", "job_sus.exp/", "",
                    {"IO error  21 (Is a directory)", kSus}},
        MessageCase{"irregular rows", "sim", "s", "job_sus.exp", "2 1 1\n3 1\n4 1 1\n",
                    {"Data array is not regular!", kSus}},
        MessageCase{"empty table in a fit", "fit", "s", "job_sus.exp", "\n \n\t\n",
                    {"No data found!", kSus}},
        MessageCase{"rows without values in a fit", "fit", "s", "job_sus.exp", "2\n3\n",
                    {"No data found!", kSus}},
        MessageCase{"only missing values in a fit", "fit", "s", "job_sus.exp", "2 . .\n3 ? NaN\n",
                    {"No data found!", kSus}},
        MessageCase{"only missing magnetisations in a survey", "sur", "m", "job_mag.exp",
                    "1 . . . .\n", {"No data found!", "Check: job_mag.exp"}},
        MessageCase{"only missing levels in a fit", "fit", "l", "job_levels.exp", ".\n.\n",
                    {"No data found!", "Check: job_levels.exp"}},
        MessageCase{"only missing g values in a fit", "fit", "g", "job_G.exp", ". . .\n",
                    {"No data found!", "Check: job_G.exp"}},
        MessageCase{"only missing EPR intensities in a fit", "fit", "e", "job_epr.exp",
                    "0.3 . . . . . .\n0.4 . . . . . .\n", {"No data found!", "Check: job_epr.exp"}},
        MessageCase{"tensor with five value columns in a fit", "fit", "t", "job_tensor.exp",
                    "2 1 2 3 4 5\n", {"No data found!", "Check: job_tensor.exp"}},
        MessageCase{"marker as abscissa", "sim", "s", "job_sus.exp", "2 1 1\n. 1 1\n",
                    {"IO error ***", kSus}},
        MessageCase{"value that is not a number", "sim", "s", "job_sus.exp", "2 1 1.5abc\n",
                    {"IO error ***", kSus}},
        MessageCase{"empty field between two commas", "sim", "s", "job_sus.exp", "2,1,,1\n",
                    {"IO error ***", kSus}},
        MessageCase{"bad value comes before the count check", "fit", "s", "job_sus.exp",
                    "2 1 x 1\n", {"IO error ***", kSus}},
        MessageCase{"susceptibility field count in a fit", "fit", "s", "job_sus.exp",
                    "2 1 1 1\n", {" 3 field(s) found, but  2 expected.", kSus}},
        MessageCase{"tensor field count in a fit", "fit", "t", "job_tensor.exp",
                    "2 1 2 3 4 5 6 1 2 3 4 5 6\n",
                    {" 2 field(s) found, but  1 expected.", "Check: job_tensor.exp"}},
        MessageCase{"magnetisation temperature count in a fit", "fit", "m", "job_mag.exp",
                    "1 1 1 1 1 1\n",
                    {" 5 temperature(s) found, but  4 expected.", "Check: job_mag.exp"}},
        MessageCase{"EPR column count also in a simulation", "sim", "e", "job_epr.exp",
                    "0.3 1 2 3 4 5\n",
                    {" 5 temperature(s)*frequency(ies) found, but  6 expected.",
                     "Check: job_epr.exp"}},
        MessageCase{"EPR count check comes before the values", "sim", "e", "job_epr.exp",
                    "0.3 1 2 x 4 5\n",
                    {" 5 temperature(s)*frequency(ies) found, but  6 expected.",
                     "Check: job_epr.exp"}},
        MessageCase{"empty EPR table in a fit", "fit", "e", "job_epr.exp", "\n",
                    {"No data found!", "Check: job_epr.exp"}},
        // A fit computes at the fields of its table: they must be numbers.
        MessageCase{"infinite field in a magnetisation fit", "fit", "m", "job_mag.exp",
                    "1 1 1 1 1\ninf 1 1 1 1\n",
                    {"The field of row 2 is not a finite number", "Check: job_mag.exp"}},
        MessageCase{"field that is not a number in an EPR survey", "sur", "e", "job_epr.exp",
                    "nan 1 2 3 4 5 6\n",
                    {"The field of row 1 is not a finite number", "Check: job_epr.exp"}},
        MessageCase{"more levels than the spin system has", "fit", "l", "job_levels.exp",
                    "0\n1\n2\n3\n4\n",
                    {"More exp energy levels than possible with the spin system",
                     "Check: job_levels.exp"}},
        MessageCase{"unreadable level", "sim", "l", "job_levels.exp", "0 1\n. 1\n",
                    {"IO error ***", "Check: job_levels.exp"}},
        MessageCase{"more g-tensors than the spin system has", "fit", "g", "job_G.exp",
                    "2 2 2\n2 2 2\n2 2 2\n",
                    {"More exp g-tensors than possible with the spin system",
                     "Check: job_G.exp"}},
        MessageCase{"short row of a direction table", "sim", "d", "job_G.exp",
                    "2 2 2 1 0 0 0 1 0\n", {"IO error  -1", "Check: job_G.exp"}},
        MessageCase{"more than 20000 lines", "sim", "s", "job_sus.exp", many_lines(20001),
                    {"More than 20000 lines in the table!", kSus}},
        MessageCase{"more than 99 fields", "sim", "s", "job_sus.exp", wide_row(100),
                    {"More than 99 fields in a row!", kSus}},
        MessageCase{"missing matrix elements in a fit", "fit", "x", nullptr, "",
                    {"job_me.exp not found"}},
        MessageCase{"matrix-element table too short", "sim", "x", "job_me.exp",
                    "1 0 0 0\n0 1 0 0\n", {"IO error  -1", "Check: job_me.exp"}},
        MessageCase{"matrix element that is not a number", "sim", "x", "job_me.exp",
                    "1 0 0 .\n", {"IO error ***", "Check: job_me.exp"}}),
    [](const auto& info) {
      // Every character that is not a letter or digit in the description becomes an underscore,
      // which gives a valid parameterised test name.
      std::string n = info.param.what;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(ExpTables, TablesOfAtMostTheLimitsAreAccepted) {
  use("sim", "s");
  // 19999 rows plus the blank line make 20000 lines, which is still accepted; 20001 are refused in
  // the message cases.
  dir.write("job_sus.exp", many_lines(19999) + "\n");  // 20000 lines with the blank one
  read_exp_data();
  EXPECT_FALSE(killed()) << zan_test::text_log();
  EXPECT_EQ(data::sus_exp_numt, 19999);

  table_job();
  use("sim", "s");
  // 99 fields per row is still accepted and gives 98 values, because the first field is the
  // abscissa.
  dir.write("job_sus.exp", wide_row(99) + wide_row(99));
  read_exp_data();
  EXPECT_FALSE(killed());
  EXPECT_EQ(data::sus_exp_numb, 98);
}

TEST_F(ExpTables, LongRowsAreReadWhole) {
  use("fit", "s");
  // The sweep is sized to the 50 value columns so that the count check passes.
  data::sus_numb = 50;
  data::sus_fields.allocate(50);
  std::string row = "  0.200000000000000E+001";
  for (int j = 1; j <= 50; ++j) row += j == 50 ? "  0.987654321098765E+000" : "  0.123456789012345E+000";
  // Each row holds 51 fields of about 24 characters, which makes more than 1000 bytes. The test
  // ensures the length really passes that mark.
  ASSERT_GT(row.size(), 1000u);
  dir.write("job_sus.exp", row + "\n" + row + "\n");
  read_exp_data();
  ASSERT_FALSE(killed()) << zan_test::text_log();
  EXPECT_EQ(data::sus_exp_numb, 50);
  // Column 50 of row 2 is the last value on the line, so the row must be read to its end.
  EXPECT_EQ(data::sus_exp(50, 2), 0.987654321098765);
}

TEST_F(ExpTables, APipeInPlaceOfATableIsReportedNotWaitedFor) {
  use("sim", "s");
  // Makes a named pipe, readable only by its owner, in place of the table. The test stops if the
  // pipe cannot be made.
  ASSERT_EQ(::mkfifo((dir.str() + "/job_sus.exp").c_str(), 0600), 0);
  read_exp_data();
  // The reader must report IO error 22 rather than block while waiting for a writer.
  EXPECT_EQ(messages(), (Strings{"IO error  22 (Invalid argument)", "Check: job_sus.exp"}));
}

TEST_F(ExpTables, AnEmptyTableIsSilentInSimulation) {
  use("sim", "s");
  dir.write("job_sus.exp", "\n\n");
  read_exp_data();
  EXPECT_FALSE(killed());
  EXPECT_TRUE(zan_test::recording().text.empty());
  // The empty table leaves the simulation on its input sweep of 3 temperatures.
  EXPECT_EQ(data::sus_numt, 3);
}

// ---------------------------------------------------------------------- grids

TEST(SweepGrid, PointsFollowTheirArithmeticOrder) {
  data::RArr<1> g;
  // A linear sweep of 3 points from 0 to 10 gives 0, 5 and 10.
  ASSERT_TRUE(data::sweep_grid(3, 0.0, 10.0, "lin", g));
  EXPECT_EQ(std::vector<double>(g.begin(), g.end()), (std::vector<double>{0, 5, 10}));
  // A log sweep spaces its points by a constant ratio, so 1 to 100 in 3 points gives 1, 10 and
  // 100.
  ASSERT_TRUE(data::sweep_grid(3, 1.0, 100.0, "log", g));
  EXPECT_EQ(std::vector<double>(g.begin(), g.end()), (std::vector<double>{1, 10, 100}));
  // Points computed as i*step - step + low, which differs in the last bit from
  // low + (i-1)*step at these points.
  ASSERT_TRUE(data::sweep_grid(250, 1.8, 300.0, "lin", g));
  // Hexadecimal float literals pin the exact bits expected, so any other way of computing the
  // points fails these checks.
  EXPECT_EQ(g(11), 0x1.b8d433d11e39fp+3);
  EXPECT_EQ(g(1), 1.8);
  ASSERT_TRUE(data::sweep_grid(37, 0.1, 7.0, "lin", g));
  EXPECT_EQ(g(6), 0x1.0eeeeeeeeeef0p+0);
  ASSERT_TRUE(data::sweep_grid(250, 0.5, 20.0, "log", g));
  EXPECT_EQ(g(38), 0x1.bae4271ae43aap-1);
}

TEST(SweepGrid, OnePointIsTheLowEndAndNoPointIsAnEmptyGrid) {
  data::RArr<1> g;
  for (const char* scale : {"lin", "log"}) {
    // One point gives the low end for both scales, whatever the high end is.
    ASSERT_TRUE(data::sweep_grid(1, 4.0, 300.0, scale, g));
    ASSERT_EQ(g.size(), 1);
    EXPECT_EQ(g(1), 4.0);
    // Zero points still leave the array allocated, with size 0. A negative count gives the same
    // result.
    ASSERT_TRUE(data::sweep_grid(0, 4.0, 300.0, scale, g));
    EXPECT_TRUE(g.allocated());
    EXPECT_EQ(g.size(), 0);
    ASSERT_TRUE(data::sweep_grid(-3, 4.0, 300.0, scale, g));
    EXPECT_EQ(g.size(), 0);
  }
  // A scale other than lin or log makes sweep_grid return false.
  EXPECT_FALSE(data::sweep_grid(3, 1.0, 2.0, "exp", g));
}

TEST_F(ExpTables, ZeroPointSweepGivesZeroExtentResults) {
  use("sim", "m");
  // A sweep of zero points still allocates the result array, with 0 as its field extent.
  data::mag_numb = 0;
  list(data::mag_temps, data::mag_numt, {2, 4});
  read_exp_data();
  ASSERT_FALSE(killed());
  EXPECT_EQ(data::mag_fields.size(), 0);
  EXPECT_TRUE(data::mag_calc.allocated());
  EXPECT_EQ(data::mag_calc.extent(1), 2);
  EXPECT_EQ(data::mag_calc.extent(2), 0);
}

TEST_F(ExpTables, UnknownSweepScaleIsRefused) {
  use("sim", "h");
  // The sweep scale is checked when the heat-capacity grid is built, and the message names the
  // HeatCapacity block.
  data::heat_sweep_scale = "exp";
  read_exp_data();
  EXPECT_EQ(messages(), (Strings{"Sweep scale must be lin or log!",
                                 "Check: ****HeatCapacity block"}));
}

TEST_F(ExpTables, AGridThatCannotBeAllocatedIsAMemoryFailure) {
  // 20 million points (160 MB) on a machine with 100 MB to spare.
  use("sim", "h");
  // 20 million points of 8 bytes make 160 MB.
  data::heat_numt = 20000000;
  // The memory source reports 100 MB free, which is less than the grid needs.
  data::set_memory_source([] { return 100.0 * 1024 * 1024; });
  read_exp_data();
  // The source is cleared right after the read so that later tests do not run with the 100 MB
  // limit.
  data::set_memory_source(nullptr);
  EXPECT_EQ(messages(), (Strings{"Not enough memory for a sweep of 20000000 points"}));
}

TEST_F(ExpTables, NamesAreTheFileSystemsBytes) {
  zan_test::TempDir base;
  // The folder name ends in non-ASCII bytes, and so does the job title below.
  const std::string folder = base.str() + "/Messungen_\xC3\x9C";
  std::filesystem::create_directory(folder);
  data::workdir = folder;
  data::jobtitle = "Probe_\xC3\xA9";
  use("fit", "s");
  list(data::sus_fields, data::sus_numb, {0.1});
  // The table's path is the working folder, then the job title, then _sus.exp. The reader must
  // find it when the bytes are passed on unchanged.
  std::ofstream(folder + "/Probe_\xC3\xA9_sus.exp") << "2 0.3\n";
  read_exp_data();
  EXPECT_FALSE(killed()) << zan_test::text_log();
  EXPECT_EQ(data::sus_exp_numt, 1);
}

}  // namespace
