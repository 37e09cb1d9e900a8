// The ****EPR block (three passes) and the ****Zeeman block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/input/items.h"
#include "data/input/reader.h"
#include "data/state.h"
#include "input_fixture.h"

namespace {

using data::input::kEPR;
using data::input::kZeeman;
using zan_test::error_report;
using zan_test::expect_refusals;
using zan_test::fresh_block;
using zan_test::install_block;
using zan_test::io_report;

class EprBlocks : public zan_test::InputTest {
 protected:
  // Installs the lines as the text of the ****EPR block and then runs the EPR reader over it; a
  // test that reads a second block first calls zan_test::fresh_blocks so that nothing from the
  // earlier read is left over.
  void read(const std::vector<std::string>& lines) {
    install_block(kEPR, lines);
    data::input::read_epr();
  }
  // Widths of one frequency, x y z.
  static std::vector<double> widths(int f) {
    // epr_linewidth takes the frequency and then the axis, both counted from 1, with axes 1 to 3
    // in x y z order. Returning a vector lets one EXPECT_EQ compare all three widths exactly, as
    // doubles.
    return {data::epr_linewidth(f, 1), data::epr_linewidth(f, 2), data::epr_linewidth(f, 3)};
  }
};

// Lets expect_refusals drive EPR and Zeeman cases through a single callback. Any tag other than
// kEPR runs the Zeeman reader.
void read_epr_or_zeeman(data::input::Tag tag) {
  if (tag == kEPR) data::input::read_epr();
  else data::input::read_zeeman();
}

// Checks the values in place before any block is read: no frequencies and an unallocated frequency
// list, together with the defaults of both the EPR and the Zeeman blocks.
TEST_F(EprBlocks, StartValues) {
  EXPECT_EQ(data::epr_numf, 0);
  EXPECT_FALSE(data::epr_freqs.allocated());
  EXPECT_EQ(data::epr_high_field, 1.6);
  EXPECT_EQ(data::epr_numb, 250);
  EXPECT_EQ(data::epr_intlevel, 6);
  EXPECT_EQ(data::epr_intcover, 2);
  EXPECT_EQ(data::epr_normalise, 1);
  // Adds the three flags so one check covers them all. The sum of 0 shows that each flag is 0 only
  // if none of them is negative.
  EXPECT_EQ(data::epr_parallel_mode + data::wavelet_error + data::epr_do_subspace, 0);
  EXPECT_EQ(data::zee_high_field, 7.0);
  EXPECT_EQ(data::zee_intlevel, -2);
  EXPECT_EQ(data::zee_intcover, 3);
}

TEST_F(EprBlocks, FrequencyLineCreatesThePerFrequencyLists) {
  // Two numbers on fepr give two frequencies. Each per-frequency list is then allocated and filled
  // with its default: width 0.27 on every axis, voigt 1, mosaic 0 and type 1.
  read({"fepr 9.5 34"});
  ASSERT_FALSE(killed());
  ASSERT_EQ(data::epr_numf, 2);
  EXPECT_EQ(data::epr_freqs(1), 9.5);  // GHz until the validation converts them
  EXPECT_EQ(data::epr_freqs(2), 34.0);
  for (int f = 1; f <= 2; ++f) {
    EXPECT_EQ(widths(f), (std::vector<double>{0.27, 0.27, 0.27}));
    EXPECT_EQ(data::epr_voigt(f), 1.0);
    EXPECT_EQ(data::epr_mosaic(f), 0.0);
    EXPECT_EQ(data::epr_type(f), 1);
  }

  // Ten frequencies and a frequency of 0 are accepted.
  zan_test::fresh_blocks();
  // Ten is the largest count accepted (eleven is refused in Refusals), and a frequency of 0 passes
  // here even though a negative one is refused.
  read({"fepr 0 1 2 3 4 5 6 7 8 9"});
  EXPECT_FALSE(killed());
  EXPECT_EQ(data::epr_numf, 10);

  // A second fepr line replaces the first, lists and count.
  zan_test::fresh_blocks();
  // type 0 gives one value and stands between the two fepr lines. It is accepted because the count
  // is checked against the final one-frequency list, not against the first list of two.
  read({"fepr 9.5 34", "type 0", "fepr 95"});
  ASSERT_FALSE(killed());
  ASSERT_EQ(data::epr_numf, 1);
  EXPECT_EQ(data::epr_freqs(1), 95.0);
  EXPECT_EQ(data::epr_type(1), 0);  // pass 3 acts on the last frequency list
}

TEST_F(EprBlocks, LineWidthPasses) {
  // One line list per case, together with the expected x y z widths of the first and second
  // frequency.
  struct Case {
    std::vector<std::string> lines;
    std::vector<double> w1, w2;  // x y z of 9.5 and 34 GHz
  };
  // In the last case, lw 0.7 0.8 sets every axis of each frequency first; lwx 0.1 and lwz 0.2 then
  // overwrite x and z of both frequencies, so y alone keeps 0.7 and 0.8. In lwz 0 2.0, the 0
  // leaves the first frequency at its default of 0.27.
  const Case cases[] = {
      {{"fepr 9.5 34", "lw 0.5"}, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}},
      {{"fepr 9.5 34", "lw 0.5 1.0"}, {0.5, 0.5, 0.5}, {1, 1, 1}},
      {{"fepr 9.5 34", "lwz 0 2.0"}, {0.27, 0.27, 0.27}, {0.27, 0.27, 2.0}},
      {{"fepr 9.5 34", "lwz 0"}, {0.27, 0.27, 0.27}, {0.27, 0.27, 0.27}},
      // The isotropic width acts first, wherever it stands.
      {{"lwx 0.2", "lw 1.0", "fepr 9.5 34"}, {0.2, 1, 1}, {0.2, 1, 1}},
      {{"fepr 9.5 34", "lwy 0.3 0.4", "lwy 0 0.6"}, {0.27, 0.3, 0.27}, {0.27, 0.6, 0.27}},
      {{"fepr 9.5 34", "lwx 0.1", "lwz 0.2", "lw 0.7 0.8"}, {0.1, 0.7, 0.2}, {0.1, 0.8, 0.2}},
  };
  for (const auto& c : cases) {
    zan_test::fresh_blocks();
    read(c.lines);
    // The case's last line and the text log are shown on failure, because the cases differ mostly
    // in that line.
    ASSERT_FALSE(killed()) << c.lines.back() << "\n" << zan_test::text_log();
    EXPECT_EQ(widths(1), c.w1) << c.lines.back();
    EXPECT_EQ(widths(2), c.w2) << c.lines.back();
  }

  // Without frequencies a one-value line stores nothing and is accepted.
  zan_test::fresh_blocks();
  // With no frequencies, each one-value line is accepted and stores nothing. A two-value lw
  // without frequencies is refused in Refusals, because its count then differs from the zero
  // frequencies.
  read({"lw 0.3", "lwx 0.1", "voigt 0.5", "type 2", "mosaic 1"});
  EXPECT_FALSE(killed());
  EXPECT_EQ(data::epr_numf, 0);
}

TEST_F(EprBlocks, PerFrequencySettings) {
  // type and voigt give one value per frequency, while mosaic gives a single value that both
  // frequencies take. tepr 2 4.2 gives two temperatures. field powder 3 sets only the integration
  // level, and the cover keeps its default of 2.
  read({"fepr 9.5 34", "type 0 -1", "voigt 0 1", "mosaic 2.5", "tepr 2 4.2", "para", "nonorm",
        "wavelet", "subspace 4", "field powder 3"});
  ASSERT_FALSE(killed()) << zan_test::text_log();
  EXPECT_EQ(data::epr_type(1), 0);
  EXPECT_EQ(data::epr_type(2), -1);
  EXPECT_EQ(data::epr_voigt(1), 0.0);
  EXPECT_EQ(data::epr_voigt(2), 1.0);
  EXPECT_EQ(data::epr_mosaic(1), 2.5);
  EXPECT_EQ(data::epr_mosaic(2), 2.5);
  ASSERT_EQ(data::epr_numt, 2);
  EXPECT_EQ(data::epr_temps(2), 4.2);
  EXPECT_EQ(data::epr_parallel_mode, 1);
  EXPECT_EQ(data::epr_normalise, 0);
  EXPECT_EQ(data::wavelet_error, 1);
  EXPECT_EQ(data::epr_do_subspace, 1);
  EXPECT_EQ(data::epr_subdim, 4);
  EXPECT_EQ(data::epr_intlevel, 3);
  EXPECT_EQ(data::epr_intcover, 2);
}

TEST_F(EprBlocks, EdgesOfThePhysicalRanges) {
  // Each value sits on the edge of its accepted range: widths of 1e-6 and 1e6, a temperature of
  // 0.001 K, a sweep from 0.3 to 0.3 with one point, and a subspace of 2 states.
  read({"fepr 9.5 34", "lw 1e-6 1e6", "tepr 0.001 1e6", "sweep 0.3 0.3 1", "subspace 2"});
  ASSERT_FALSE(killed()) << zan_test::text_log();
  EXPECT_EQ(widths(1), (std::vector<double>{1e-6, 1e-6, 1e-6}));
  EXPECT_EQ(widths(2), (std::vector<double>{1e6, 1e6, 1e6}));
  EXPECT_EQ(data::epr_temps(1), 0.001);
  EXPECT_EQ(data::epr_numb, 1);  // one point needs no width
  EXPECT_EQ(data::epr_subdim, 2);
}

TEST_F(EprBlocks, Refusals) {
  // The hint ends every message of the EPR block. The shared texts are built once so that several
  // refusal cases can name the same message.
  const std::string hint = "Check: ****EPR block";
  const std::string width_count = "EPR linewidth incorrectly specified!";
  const std::string width_range = "EPR linewidths must be positive values!";
  const std::string width_bounds = "EPR linewidths must lie between 1e-6 and 1e6 GHz. " + hint;
  const std::string cold = "EPR temperatures must be at least 0.001 K. " + hint;
  const std::string zero_width = "An EPR sweep of zero width has one point only. " + hint;
  // Builds the message for a subspace that is too small. The item is quoted as written, so -02
  // stays -02 in the message and is not turned into -2.
  const auto too_few = [&](const std::string& item) {
    return "The item " + item + " is too few states: a subspace takes 2 states or more. " + hint;
  };
  // Each entry gives the block tag, the block's lines and the report expected for the offending
  // line. The pass cases show that a bad fepr or lw is reported even when an unknown command
  // stands before it. The range cases refuse widths outside 1e-6 to 1e6 and temperatures below
  // 0.001. A sweep is refused when it has two or more points between equal ends, including ends
  // that differ only in their last bit.
  expect_refusals({
      {kEPR, {"fepr 1 2 3 4 5 6 7 8 9 10 11"},
       error_report("fepr 1 2 3 4 5 6 7 8 9 10 11",
                    "A maximum of 10 EPR frequencies are currently supported")},
      {kEPR, {"fepr -9.5"}, error_report("fepr -9.5", "EPR frequencies must be positive values!")},
      {kEPR, {"fepr 9.5 34", "lw 0.5 1.0 2.0"}, error_report("lw 0.5 1.0 2.0", width_count)},
      {kEPR, {"lw 0.3 0.4"}, error_report("lw 0.3 0.4", width_count)},
      {kEPR, {"fepr 9.5", "lw"}, error_report("lw", width_count)},
      // A zero width has no line shape; in lwx a 0 keeps the entry instead.
      {kEPR, {"fepr 9.5", "lw 0"}, error_report("lw 0", width_range)},
      {kEPR, {"fepr 9.5 34", "lwx 0.1 -0.2"}, error_report("lwx 0.1 -0.2", width_range)},
      {kEPR, {"fepr 9.5", "type 3"}, error_report("type 3", "EPR Type can only be -1, 0, 1 or 2")},
      {kEPR, {"fepr 9.5", "type 1.0"},
       error_report("type 1.0", data::input::not_whole_message("1.0") + " " + hint)},
      {kEPR, {"fepr 9.5", "voigt 1.5"},
       error_report("voigt 1.5", "EPR voigt coefficients must be positive values!")},
      {kEPR, {"fepr 9.5 34 95", "voigt 1 1"}, error_report("voigt 1 1", "EPR voigt incorrectly specified!")},
      {kEPR, {"fepr 9.5", "mosaic -1"},
       error_report("mosaic -1", "EPR mosaic parameters must be positive values!")},
      {kEPR, {"fepr 9.5 34", "mosaic 1 2 3"},
       error_report("mosaic 1 2 3", "EPR mosaic incorrectly specified!")},
      {kEPR, {"tepr 0"}, error_report("tepr 0", "EPR temperatures must be positive values!")},
      {kEPR, {"field q"},
       error_report("field q", "EPR field incorrectly specified! The item q is no field direction: "
                               "write powder, axial, vector, angles or the letters x, y, z. Check: "
                               "****EPR block")},
      {kEPR, {"subspace"}, io_report(-1, "subspace", hint)},
      // A transition needs two states: a smaller subspace is named as written.
      {kEPR, {"subspace 1"}, error_report("subspace 1", too_few("1"))},
      {kEPR, {"subspace -02"}, error_report("subspace -02", too_few("-02"))},
      {kEPR, {"fepr 9.5 words", "lws 1 2"},
       error_report("lws 1 2", "The word lws is no keyword of this block: write lw. " + hint)},
      {kEPR, {"fepr 9.5", "temp 2"}, error_report("temp 2", "Unrecognized command. Check: ****EPR block")},
      // Passes: a bad fepr line is found before any other, a bad lw before pass 3.
      {kEPR, {"bogus", "fepr -1"}, error_report("fepr -1", "EPR frequencies must be positive values!")},
      {kEPR, {"bogus", "fepr 9.5", "lw 1 2"}, error_report("lw 1 2", width_count)},
      // Values whose spectrum would not be a finite number.
      {kEPR, {"fepr 9.5", "lw 1e-300"}, error_report("lw 1e-300", width_bounds)},
      {kEPR, {"fepr 9.5", "lw 1e308"}, error_report("lw 1e308", width_bounds)},
      {kEPR, {"fepr 9.5 34", "lw 0.5", "lwz 0 2e6"}, error_report("lwz 0 2e6", width_bounds)},
      {kEPR, {"tepr 1e-320"}, error_report("tepr 1e-320", cold)},
      {kEPR, {"tepr 5 0.0009"}, error_report("tepr 5 0.0009", cold)},
      {kEPR, {"sweep 0.3 0.3 5"}, error_report("sweep 0.3 0.3 5", zero_width)},
      {kEPR, {"sweep 0 0 2 log"}, error_report("sweep 0 0 2 log", zero_width)},
      {kEPR, {"sweep 0.3 0.30000000000000004 20"},
       error_report("sweep 0.3 0.30000000000000004 20", zero_width)},
      {kZeeman, {"tepr 2"}, error_report("tepr 2", "Unrecognized command. Check: ****Zeeman block")},
      {kZeeman, {"sweep 0 1"}, io_report(-1, "sweep 0 1", "Check: ****Zeeman block")},
  }, read_epr_or_zeeman);
}

}  // namespace
