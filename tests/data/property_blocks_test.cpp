// The thermodynamic property blocks and the field, sweep and list lines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "data/input/items.h"
#include "data/input/reader.h"
#include "data/state.h"
#include "input_fixture.h"
#include "support/tolerances.h"

namespace {

using data::input::Tag;
using zan_test::error_report;
using zan_test::expect_refusals;
using zan_test::fresh_block;
using zan_test::install_block;
using zan_test::io_report;
using zan_test::report;

// Adds nothing to zan_test::InputTest: each test below works on the state that fixture provides
// and asks killed() whether a reader stopped the job.
class PropertyBlocks : public zan_test::InputTest {};

// Maps a block tag to its reader, so a loop or expect_refusals can run any block the same way.
// FAIL() records a fatal failure and returns from this void function, so a tag with no case reads
// nothing and does not fall into another block.
void read_block(Tag tag) {
  switch (tag) {
    case data::input::kSus: data::input::read_sus(); break;
    case data::input::kTensor: data::input::read_tensor(); break;
    case data::input::kMag: data::input::read_mag(); break;
    case data::input::kMCE: data::input::read_mce(); break;
    case data::input::kHeatCapacity: data::input::read_heat(); break;
    case data::input::kEPR: data::input::read_epr(); break;
    case data::input::kZeeman: data::input::read_zeeman(); break;
    default: FAIL() << "no such block";
  }
}

// The sweep settings a block stores.
const data::Sweep& sweep_of(Tag tag) {
  // The default arm serves kZeeman and any other tag. The cases here must stay in step with
  // read_block: a tag read by one block but missing here would be checked against the Zeeman
  // sweep.
  switch (tag) {
    case data::input::kSus: return data::job.sus_sweep;
    case data::input::kTensor: return data::job.tensor_sweep;
    case data::input::kMag: return data::job.mag_sweep;
    case data::input::kMCE: return data::job.mce_sweep;
    case data::input::kHeatCapacity: return data::job.heat_sweep;
    case data::input::kEPR: return data::job.epr_sweep;
    default: return data::job.zee_sweep;
  }
}

// Checks the values a fresh state holds before any block is read, which are the defaults the later
// tests measure against. For example, the Sus sweep starts linear from 1.8 K to 300 K with 250
// points, while the heat capacity sweep starts on a log scale.
TEST_F(PropertyBlocks, StartValuesOfEveryBlock) {
  EXPECT_EQ(data::sus_low_temp, 1.8);
  EXPECT_EQ(data::sus_high_temp, 300.0);
  EXPECT_EQ(data::sus_numt, 250);
  EXPECT_EQ(data::sus_sweep_scale, "lin");
  EXPECT_EQ(data::sus_intlevel, -1);
  EXPECT_EQ(data::sus_intcover, 2);
  EXPECT_EQ(data::tensor_low_temp, 0.01);
  EXPECT_EQ(data::mag_low_field, 0.0);
  EXPECT_EQ(data::mag_high_field, 7.0);
  EXPECT_EQ(data::mag_numb, 10);
  EXPECT_EQ(data::mag_intlevel, 3);
  EXPECT_EQ(data::mce_high_temp, 50.0);
  EXPECT_EQ(data::mce_mass, 2000.0);
  EXPECT_EQ(data::mce_integration, 50);
  EXPECT_EQ(data::heat_low_temp, 0.5);
  EXPECT_EQ(data::heat_high_temp, 20.0);
  EXPECT_EQ(data::heat_sweep_scale, "log");
  EXPECT_EQ(data::heat_field_vec[2], 1.0);
  // The second-axis list counts of the five blocks start at 0, and no list storage is allocated
  // until a list line is read.
  EXPECT_EQ(data::sus_numb + data::tensor_numb + data::mag_numt + data::mce_numb +
                data::heat_numb,
            0);
  EXPECT_FALSE(data::sus_fields.allocated());
}

// ------------------------------------------------------------------ sweep line

struct SweepCase {
  // Block whose reader gets the line; sweep_of(tag) gives the settings the expected values are
  // compared with.
  Tag tag;
  const char* line;
  // Bounds as stored, after the reader has put the smaller bound first and raised zero or negative
  // bounds where the case shows it.
  double low, high;
  int points;
  const char* scale;
};

// 'sweep 300 2 100' stores low 2 and high 300, the bounds swapped. In the Sus block 0 and -5
// become 0.001. In the Mag block a linear sweep keeps -1, and only a log sweep raises 0 to 0.001,
// after the swap, so 'sweep 5 0 3 log' gives 0.001 to 5. Without a scale word a block keeps its
// own default, so heat capacity stays log. Commas, a quoted 'lin' and the long words linear and
// logarithmic are all accepted.
TEST_F(PropertyBlocks, SweepLinesStoreSwappedClampedValues) {
  const SweepCase cases[] = {
      {data::input::kSus, "sweep 300 2 100", 2.0, 300.0, 100, "lin"},
      {data::input::kSus, "sweep 0 300 100", 0.001, 300.0, 100, "lin"},
      {data::input::kSus, "sweep -5 300 100", 0.001, 300.0, 100, "lin"},
      {data::input::kSus, "sweep 1.8 300 100 logarithmic", 1.8, 300.0, 100, "log"},
      {data::input::kSus, "sweep 2, 300, 7, linear", 2.0, 300.0, 7, "lin"},
      {data::input::kHeatCapacity, "sweep 1.8 300 100", 1.8, 300.0, 100, "log"},
      {data::input::kTensor, "sweep 5 0 3 log", 0.001, 5.0, 3, "log"},
      {data::input::kMCE, "sweep 2 40 12 'lin'", 2.0, 40.0, 12, "lin"},
      {data::input::kMag, "sweep 0 7 50 log", 0.001, 7.0, 50, "log"},
      {data::input::kMag, "sweep 0 0 5 log", 0.001, 0.001, 5, "log"},
      {data::input::kMag, "sweep -1 7 50", -1.0, 7.0, 50, "lin"},
      {data::input::kMag, "sweep 7 -1 1", -1.0, 7.0, 1, "lin"},  // one point is a grid
      {data::input::kZeeman, "sweep 0 2 500 log", 0.001, 2.0, 500, "log"},
      {data::input::kEPR, "sweep 0.3 0.1 1024", 0.1, 0.3, 1024, "lin"},
      {data::input::kEPR, "sweep 0.1 0.3 20000", 0.1, 0.3, 20000, "lin"},  // the bound
  };
  // fresh_block resets the state and installs just this line, so no case sees what an earlier one
  // stored. The ASSERT stops at the first case that killed the job and prints its run log.
  for (const auto& c : cases) {
    fresh_block(c.tag, {c.line});
    read_block(c.tag);
    ASSERT_FALSE(killed()) << c.line << "\n" << zan_test::text_log();
    const data::Sweep& sw = sweep_of(c.tag);
    EXPECT_EQ(sw.low, c.low) << c.line;
    EXPECT_EQ(sw.high, c.high) << c.line;
    EXPECT_EQ(sw.points, c.points) << c.line;
    EXPECT_EQ(sw.scale, c.scale) << c.line;
  }
}

// Each entry gives a block, its lines and the full run log expected when the reader refuses them.
// A missing point count is an IO error of status -1. A negative bound under log is refused
// whichever bound holds it, so the swap does not hide it. In the Mag case with two lines the
// report names only the second line, so the first was taken without a refusal. Two negative heat
// temperatures are refused, while a single negative low Sus temperature was raised to 0.001 above.
TEST_F(PropertyBlocks, SweepLineRefusals) {
  const std::string neg = "Logarithmic scales cannot have negative values!";
  expect_refusals({
      {data::input::kSus, {"sweep 1.8 300"}, io_report(-1, "sweep 1.8 300", "Check: ****Sus block")},
      {data::input::kSus, {"sweep 2 300 100.5"},
       error_report("sweep 2 300 100.5", data::input::not_whole_message("100.5") +
                                             " Check: ****Sus block")},
      {data::input::kMag, {"sweep -1 7 50 log"}, error_report("sweep -1 7 50 log", neg)},
      {data::input::kMag, {"sweep 7 -1 50 log"}, error_report("sweep 7 -1 50 log", neg)},
      {data::input::kZeeman, {"sweep -1 7 100 log"}, error_report("sweep -1 7 100 log", neg)},
      {data::input::kEPR, {"sweep -0.1 1 100 log"}, error_report("sweep -0.1 1 100 log", neg)},
      // A scale word other than lin or log would give a grid of zeros.
      {data::input::kSus, {"sweep 2 300 100 lni"},
       error_report("sweep 2 300 100 lni", "Sweep scale must be lin or log. Check: ****Sus block")},
      {data::input::kMag, {"sweep 0 7 10 linlog", "sweep 0 7 10 exp"},
       error_report("sweep 0 7 10 exp", "Sweep scale must be lin or log. Check: ****Mag block")},
      // No point (or fewer) would leave an empty table.
      {data::input::kSus, {"sweep 2 300 -60"},
       error_report("sweep 2 300 -60", "A sweep needs at least 1 point. Check: ****Sus block")},
      {data::input::kMag, {"sweep 0 7 0 log"},
       error_report("sweep 0 7 0 log", "A sweep needs at least 1 point. Check: ****Mag block")},
      {data::input::kEPR, {"sweep 0.1 0.5 -1"},
       error_report("sweep 0.1 0.5 -1", "A sweep needs at least 1 point. Check: ****EPR block")},
      {data::input::kHeatCapacity, {"sweep -5 -1 10"},
       error_report("sweep -5 -1 10",
                    "Sweep temperatures must be positive values! Check: ****HeatCapacity block")},
  }, read_block);
}

// ------------------------------------------------------------------ field line

struct FieldCase {
  // Block whose reader gets the line; the result is read from sweep_of(tag).
  Tag tag;
  const char* line;
  // Expected intlevel and intcover. A single letter gives level -2 with cover 1, 2 or 3 for x, y
  // or z. All three letters give level -1 with cover 3. Powder gives cover 2, axial cover 4, and
  // vector or angles cover 0.
  int level, cover;
  double vec[3];
};

// 'field powder 4' gives level 4 and cover 2, and 'field axial 10' gives level 10 and cover 4. The
// three letters in any order, xyz or zyx, give the mean over the axes. A vector is stored as
// written, not scaled to length one, as -2.5 shows, and the other forms keep (0, 0, 1). A powder
// level may run into the word or be followed by extra words. The bounds 0 and 20 for powder and 1
// and 10000 for axial are accepted.
TEST_F(PropertyBlocks, FieldLineForms) {
  const FieldCase cases[] = {
      {data::input::kSus, "field xyz", -1, 3, {0, 0, 1}},
      {data::input::kSus, "field zyx", -1, 3, {0, 0, 1}},
      {data::input::kSus, "field z", -2, 3, {0, 0, 1}},
      {data::input::kMag, "field x", -2, 1, {0, 0, 1}},
      {data::input::kMag, "field,y", -2, 2, {0, 0, 1}},
      // Nothing after a slash is read: no letter of the note counts.
      {data::input::kSus, "field x / not y or z", -2, 1, {0, 0, 1}},
      {data::input::kSus, "field z / along x", -2, 3, {0, 0, 1}},
      {data::input::kSus, "field / x", -1, 2, {0, 0, 1}},  // the default stays
      {data::input::kMCE, "field powder 4", 4, 2, {0, 0, 1}},
      {data::input::kMCE, "field powder4", 4, 2, {0, 0, 1}},
      {data::input::kMCE, "field powder 4 extra", 4, 2, {0, 0, 1}},
      {data::input::kHeatCapacity, "field axial 10", 10, 4, {0, 0, 1}},
      {data::input::kMCE, "field powder 0", 0, 2, {0, 0, 1}},              // the bounds
      {data::input::kMCE, "field powder 20", 20, 2, {0, 0, 1}},
      {data::input::kHeatCapacity, "field axial 1", 1, 4, {0, 0, 1}},
      {data::input::kHeatCapacity, "field axial 10000", 10000, 4, {0, 0, 1}},
      {data::input::kHeatCapacity, "field vector 1 1 0", -2, 0, {1, 1, 0}},
      {data::input::kEPR, "field vector 0 0 -2.5", -2, 0, {0, 0, -2.5}},
      {data::input::kZeeman, "field y", -2, 2, {0, 0, 1}},
      {data::input::kZeeman, "field vector 1 0 0", -2, 0, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    fresh_block(c.tag, {c.line});
    read_block(c.tag);
    ASSERT_FALSE(killed()) << c.line << "\n" << zan_test::text_log();
    const data::Sweep& sw = sweep_of(c.tag);
    EXPECT_EQ(sw.intlevel, c.level) << c.line;
    EXPECT_EQ(sw.intcover, c.cover) << c.line;
    // Compared exactly, component by component, since the vectors here are stored as read.
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(sw.field_vec[k], c.vec[k]) << c.line << " component " << k;
  }
}

// The two angles are read in degrees, polar angle first: 90 and 0 give (sin 90° cos 0°, sin 90°
// sin 0°, cos 90°). z is compared exactly with cos(π/2) in double, which is not zero, so the
// reader's degree conversion must give this same value.
TEST_F(PropertyBlocks, FieldAnglesGiveTheUnitVectorInDegrees) {
  install_block(data::input::kMag, {"field angles 90 0"});
  data::input::read_mag();
  EXPECT_EQ(data::mag_intlevel, -2);
  EXPECT_EQ(data::mag_intcover, 0);
  EXPECT_EQ(data::mag_field_vec[0], 1.0);
  EXPECT_EQ(data::mag_field_vec[1], 0.0);
  EXPECT_EQ(data::mag_field_vec[2], std::cos(3.141592653589793 / 2.0));  // 6.1e-17, not 0

  // fresh_block rather than install_block, since this is the second block read in the test. A
  // polar angle of arccos(1/√3) with azimuth 45° points along (1, 1, 1), so every component is
  // 1/√3. Trigonometry of converted degrees is not exact, hence the zan_test::kLastBits tolerance.
  fresh_block(data::input::kEPR, {"field angles 54.735610317245346 45"});
  data::input::read_epr();
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(data::epr_field_vec[k], 1.0 / std::sqrt(3.0),
                                          zan_test::kLastBits);
}

// Hint for a powder level outside 0 to 20, ending with the block's Check suffix like every refusal
// here. The item is the word as written, so -1 and 21 name themselves.
std::string powder(const std::string& item, const std::string& block) {
  return "The item " + item + " is no powder level: powder grids go from level 0 to 20. Check: ****" +
         block + " block";
}
// Hint for an axial count outside 1 to 10000, built the same way.
std::string axial(const std::string& item, const std::string& block) {
  return "The item " + item +
         " is no number of directions: axial grids have 1 to 10000 directions. Check: ****" +
         block + " block";
}

// The sus and zeeman lambdas build the message that names a word which is no direction; Zeeman
// lists fewer forms because its diagram takes one direction. Two letters such as xz are neither
// one axis nor all three. An extra word after a letter is refused, though words after a powder
// level are not. A zero vector has no direction in either spacing. A missing level or vector
// component is an IO error, and a level that is not whole, or a misspelt keyword such as powders,
// is named.
TEST_F(PropertyBlocks, FieldLineRefusals) {
  const auto sus = [](const std::string& item) {
    return "Susceptibility field incorrectly specified! The item " + item +
           " is no field direction: write powder, axial, vector, angles or the letters x, y, z. "
           "Check: ****Sus block";
  };
  const auto zeeman = [](const std::string& item) {
    return "Zeeman field incorrectly specified! The item " + item +
           " is no field direction: write vector, angles or the letters x, y, z. Check: "
           "****Zeeman block";
  };
  expect_refusals({
      {data::input::kSus, {"field xz"},
       error_report("field xz", "Susceptibility field incorrectly specified!")},
      // The letters are one word, alone on the line.
      {data::input::kMag, {"field z axis"},
       error_report("field z axis", data::input::one_more_message("axis") +
                                        " Check: ****Mag block")},
      {data::input::kMag, {"field x y"},
       error_report("field x y", data::input::one_more_message("y") + " Check: ****Mag block")},
      {data::input::kMCE, {"field"}, error_report("field", "MCE field incorrectly specified!")},
      {data::input::kHeatCapacity, {"field vector 0 0 0"},
       error_report("field vector 0 0 0", "Heat Capacity field incorrectly specified!")},
      {data::input::kEPR, {"field vector 0, 0, 0"},
       error_report("field vector 0, 0, 0", "EPR field incorrectly specified!")},
      // The Zeeman block has no powder or axial grid: their words are no direction.
      {data::input::kZeeman, {"field powder 3"}, error_report("field powder 3", zeeman("powder"))},
      {data::input::kZeeman, {"field axial 3"}, error_report("field axial 3", zeeman("axial"))},
      // Nor the mean over the axes: a diagram has one field direction.
      {data::input::kZeeman, {"field zyx"},
       error_report("field zyx", "Zeeman field incorrectly specified! The item zyx asks for the "
                                 "mean of three directions, but the diagram takes one: write "
                                 "vector, angles or one letter x, y or z. Check: ****Zeeman block")},
      // Junk run into the keyword, or a word that is no direction, is named.
      {data::input::kSus, {"field= x"}, error_report("field= x", sus("="))},
      {data::input::kSus, {"field1x"}, error_report("field1x", sus("1x"))},
      {data::input::kSus, {"field;powder 3"}, error_report("field;powder 3", sus(";powder"))},
      {data::input::kSus, {"field x-axis"}, error_report("field x-axis", sus("x-axis"))},
      {data::input::kSus, {"field 'powder' 3"}, error_report("field 'powder' 3", sus("'powder'"))},
      // A level below 0 is a code of a single direction or of the mean over the
      // axes; an axial grid needs a direction.
      {data::input::kMag, {"field powder -1"}, error_report("field powder -1", powder("-1", "Mag"))},
      {data::input::kMag, {"field powder -2"}, error_report("field powder -2", powder("-2", "Mag"))},
      {data::input::kEPR, {"field powder -3"}, error_report("field powder -3", powder("-3", "EPR"))},
      {data::input::kMCE, {"field axial -1"}, error_report("field axial -1", axial("-1", "MCE"))},
      {data::input::kSus, {"field axial 0"}, error_report("field axial 0", axial("0", "Sus"))},
      {data::input::kMag, {"field powder"}, io_report(-1, "field powder", "Check: ****Mag block")},
      {data::input::kSus, {"field vector 1 1"},
       io_report(-1, "field vector 1 1", "Check: ****Sus block")},
      {data::input::kMCE, {"field axial 2.5"},
       error_report("field axial 2.5",
                    data::input::not_whole_message("2.5") + " Check: ****MCE block")},
      {data::input::kMCE, {"field powders 4"},
       error_report("field powders 4", "The word powders is no word of this line: write powder. "
                                        "Check: ****MCE block")},
  }, read_block);
}

// ------------------------------------------------------------------ lists

TEST_F(PropertyBlocks, ListLinesTakeTheLeadingNumbers) {
  // Words after the numbers (a unit) are not read.
  install_block(data::input::kSus, {"bsus 0.1 1 tesla"});
  // The numbers are stored from index 1, so 'bsus 0.1 1 tesla' gives sus_numb 2, with
  // sus_fields(1) 0.1 and sus_fields(2) 1.0.
  data::input::read_sus();
  ASSERT_FALSE(killed());
  // ASSERT, not EXPECT: with a wrong count the indexed reads below could fall outside the list.
  ASSERT_EQ(data::sus_numb, 2);
  EXPECT_EQ(data::sus_fields(1), 0.1);
  EXPECT_EQ(data::sus_fields(2), 1.0);

  // A later list line replaces the earlier one.
  fresh_block(data::input::kMag, {"tmag 2 4 10", "tmag 1.5,3"});
  // The second line's two values replace the first line's three, so the count is 2, not 3 or 5.
  data::input::read_mag();
  ASSERT_EQ(data::mag_numt, 2);
  EXPECT_EQ(data::mag_temps(1), 1.5);
  EXPECT_EQ(data::mag_temps(2), 3.0);

  // No value: an empty list, treated later like no list.
  fresh_block(data::input::kMCE, {"bmce"});
  // A bare bmce is accepted and leaves the count at 0.
  data::input::read_mce();
  EXPECT_FALSE(killed());
  EXPECT_EQ(data::mce_numb, 0);

  // Tensor fields and MCE/heat fields may be 0 T.
  fresh_block(data::input::kTensor, {"bsus 0 1"});
  // Unlike the Sus block, which refuses 0 T (see ListRefusals), these lists accept 0.
  data::input::read_tensor();
  EXPECT_EQ(data::tensor_numb, 2);
  fresh_block(data::input::kHeatCapacity, {"bheat 0 0.5"});
  data::input::read_heat();
  EXPECT_EQ(data::heat_numb, 2);

  // A hundred values are taken.
  zan_test::fresh_blocks();
  // fresh_blocks resets the state before install_block adds the single line. The line holds 1 to
  // 100, the most one line may carry, so the last value stored is 100.
  std::string line = "bmce";
  for (int i = 1; i <= 100; ++i) line += " " + std::to_string(i);
  install_block(data::input::kMCE, {line});
  data::input::read_mce();
  EXPECT_FALSE(killed());
  EXPECT_EQ(data::mce_numb, 100);
  EXPECT_EQ(data::mce_fields(100), 100.0);
}

// The Sus list refuses 0 T, while the Tensor list refuses only values below 0. A trailing word
// such as tesla is not read, but a number after it shows the word stood in a number's place, and
// the word is named.
TEST_F(PropertyBlocks, ListRefusals) {
  // Builds a list of 101 values, one more than a line may carry.
  std::string many = "bsus";
  for (int i = 1; i <= 101; ++i) many += " 1";
  expect_refusals({
      {data::input::kSus, {"bsus 1 0"}, error_report("bsus 1 0", "Susceptibility fields must be > 0 T!")},
      {data::input::kTensor, {"bsus -0.1"},
       error_report("bsus -0.1", "Susceptibility tensor fields must be positive values!")},
      // 0 K would give NaN Boltzmann factors.
      {data::input::kMag, {"tmag 0 2"},
       error_report("tmag 0 2", "Magnetization temperatures must be positive values!")},
      {data::input::kMCE, {"bmce 7 -1"}, error_report("bmce 7 -1", "MCE fields must be positive values!")},
      {data::input::kHeatCapacity, {"bheat -2"},
       error_report("bheat -2", "Heat Capacity fields must be positive values!")},
      {data::input::kSus, {many},
       error_report(many, "A maximum of 100 values per line is supported. Check: ****Sus block")},
      // A number after a word: the word stood in a number's place.
      {data::input::kSus, {"bsus 0.1 1 tesla 5"},
       error_report("bsus 0.1 1 tesla 5",
                    data::input::not_a_number_message("tesla") + " Check: ****Sus block")},
  }, read_block);
}

// Below 0.001 T the Sus list is refused unless the block asks for differential, and line order
// does not matter: differential after the list still lifts the limit, so the limit is judged on
// the whole block. The report names the list line that set the values, even when a sweep line
// follows or an earlier list was valid. 0.001 itself is accepted.
TEST_F(PropertyBlocks, SusFieldsBelowOneMillitesla) {
  const std::string msg = "Susceptibility fields must be > 0.001 T in default M/H mode!";
  expect_refusals({
      {data::input::kSus, {"bsus 0.0005", "sweep 2 300 10"}, error_report("bsus 0.0005", msg)},
      {data::input::kSus, {"bsus 1 2", "bsus 0.1 0.0009"}, error_report("bsus 0.1 0.0009", msg)},
  }, read_block);
  // Three blocks that must pass: differential before or after the low list, and a list exactly at
  // the limit.
  for (const auto& lines : std::vector<std::vector<std::string>>{
           {"differential", "bsus 0.0005"}, {"bsus 0.0005", "differential"}, {"bsus 0.001"}}) {
    fresh_block(data::input::kSus, lines);
    data::input::read_sus();
    EXPECT_FALSE(killed()) << lines[0] << "\n" << zan_test::text_log();
  }
}

// ------------------------------------------------------- keywords of each block

TEST_F(PropertyBlocks, ScalarKeywordsAndFlags) {
  // Scalar keywords store their value as given, a negative zj included, and the flags autoscale
  // and differential set their values to 1.
  install_block(data::input::kSus, {"tip 0.0012", "zj -0.05", "autoscale", "differential"});
  data::input::read_sus();
  EXPECT_EQ(data::sus_tip, 0.0012);
  EXPECT_EQ(data::sus_zj, -0.05);
  EXPECT_EQ(data::sus_autoscale, 1);
  EXPECT_EQ(data::sus_differential, 1);

  // 2 is the smallest integration count accepted; KeywordRefusals shows 1 refused.
  fresh_block(data::input::kMCE, {"mass 1234.5", "integrate 2"});
  data::input::read_mce();
  EXPECT_EQ(data::mce_mass, 1234.5);
  EXPECT_EQ(data::mce_integration, 2);

  // The two debye values go to heat_lattice[0] and [1] in the order written.
  fresh_block(data::input::kHeatCapacity, {"debye 120 3"});
  data::input::read_heat();
  EXPECT_EQ(data::heat_lattice[0], 120.0);
  EXPECT_EQ(data::heat_lattice[1], 3.0);

  // autoscale changes nothing else: the Mag grid keeps its default of 10 field points.
  fresh_block(data::input::kMag, {"autoscale"});
  data::input::read_mag();
  EXPECT_EQ(data::mag_autoscale, 1);
  EXPECT_EQ(data::mag_numb, 10);
}

// A keyword of another block is an unrecognized command here: tmag in Sus, field in Tensor (which
// has no field line), bsus in Mag, debye in MCE and mass in HeatCapacity. debye needs two values
// and zj one; too few is an IO error of status -1. integrate must be whole and above 1.
TEST_F(PropertyBlocks, KeywordRefusals) {
  expect_refusals({
      // A longer word that begins with a keyword is that keyword, whose values
      // it runs into.
      {data::input::kSus, {"tips 0.001"},
       error_report("tips 0.001", "The word tips is no keyword of this block: write tip. "
                                  "Check: ****Sus block")},
      {data::input::kSus, {"tmag 2"}, error_report("tmag 2", "Unrecognized command. Check: ****Sus block")},
      {data::input::kTensor, {"field z"},
       error_report("field z", "Unrecognized command. Check: ****Tensor block")},
      {data::input::kMag, {"bsus 1"}, error_report("bsus 1", "Unrecognized command. Check: ****Mag block")},
      {data::input::kMCE, {"debye 1 2"},
       error_report("debye 1 2", "Unrecognized command. Check: ****MCE block")},
      {data::input::kHeatCapacity, {"mass 2"},
       error_report("mass 2", "Unrecognized command. Check: ****HeatCapacity block")},
      {data::input::kMCE, {"integrate 1"}, error_report("integrate 1", "MCE integration must be > 1")},
      {data::input::kMCE, {"integrate 2.5"},
       error_report("integrate 2.5", data::input::not_whole_message("2.5") + " Check: ****MCE block")},
      {data::input::kHeatCapacity, {"debye 120"},
       io_report(-1, "debye 120", "Check: ****HeatCapacity block")},
      {data::input::kSus, {"zj"}, io_report(-1, "zj", "Check: ****Sus block")},
  }, read_block);
}

// Upper bounds of the counts: sweeps take at most 20000 points, integration at most 10000 steps,
// powder levels at most 20 and axial grids at most 10000 directions. One above each bound is
// refused. 2147483647, the largest 32-bit int, is refused with the same message. 20000 points (in
// the sweep line test) and 10000 steps below are accepted.
TEST_F(PropertyBlocks, CountsHaveBoundsNoRealJobReaches) {
  // Each of these would run for days or ask for more memory than a machine has.
  const std::string points = "A sweep may have at most 20000 points. ";
  expect_refusals({
      {data::input::kSus, {"sweep 2 300 2147483647"},
       error_report("sweep 2 300 2147483647", points + "Check: ****Sus block")},
      {data::input::kEPR, {"sweep 0 1 20001"}, error_report("sweep 0 1 20001", points + "Check: ****EPR block")},
      {data::input::kZeeman, {"sweep 0 7 1000000 log"},
       error_report("sweep 0 7 1000000 log", points + "Check: ****Zeeman block")},
      {data::input::kMCE, {"integrate 2147483647"},
       error_report("integrate 2147483647", "MCE integration must be at most 10000")},
      {data::input::kMag, {"field powder 21"}, error_report("field powder 21", powder("21", "Mag"))},
      {data::input::kHeatCapacity, {"field axial 10001"},
       error_report("field axial 10001", axial("10001", "HeatCapacity"))},
  }, read_block);
  fresh_block(data::input::kMCE, {"integrate 10000"});
  data::input::read_mce();
  EXPECT_FALSE(killed());
  EXPECT_EQ(data::mce_integration, 10000);
}

// The reader stops at the first bad line. tip 0.5 before it is stored, bogus kills the job, and zj
// 3 after it is never read, so zj keeps 0.0.
TEST_F(PropertyBlocks, FirstBadLineEndsTheBlock) {
  install_block(data::input::kSus, {"tip 0.5", "bogus", "zj 3"});
  data::input::read_sus();
  EXPECT_TRUE(killed());
  EXPECT_EQ(data::sus_tip, 0.5);
  EXPECT_EQ(data::sus_zj, 0.0);

  // An empty block changes nothing.
  fresh_block(data::input::kSus, {});
  // An empty block leaves even the defaults unchanged, intlevel -1 among them, and does not kill
  // the job.
  data::input::read_sus();
  EXPECT_FALSE(killed());
  EXPECT_EQ(data::sus_intlevel, -1);
}

}  // namespace
