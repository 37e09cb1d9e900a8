// A file reads the same whichever line ends its editor wrote: LF, CR LF or a CR
// alone.
#include <string>
#include <string_view>
#include <vector>

#include "data/text_lines.h"
#include "reader_fixture.h"

namespace {

using namespace reader_test;
using LineEnds = ReaderTest;

// The text with every LF line end written as `end`.
std::string with_line_ends(const std::string& text, const std::string& end) {
  std::string out;
  for (char c : text) out += c == '\n' ? end : std::string(1, c);
  return out;
}

TEST_F(LineEnds, EveryLineEndReadsTheSame) {
  // LF, CR LF and a CR alone (an old Mac editor), also mixed in one file:
  // the model read, and the report of a refused line, are those of LF.
  const std::string model =
      "! two coupled sites\n****Spin\n1\n3\n****GFactor\n1 2.1\n2 1.9 2.0 2.2\n"
      "****Exchange\n1 2 -7.5\n****Mag\ntmag 2 4\n****End\n";
  const std::string refused = "****Spin\n1\n****Sus\nbsus 0.1 2.5.1\n****End\n";
  ASSERT_TRUE(read(model)) << zan_test::text_log();
  ASSERT_EQ(data::num_sites, 2);
  const double g2z = data::gfactor(3, 2);
  const double j = data::jss(1, 2, 1);
  const int mag_line = data::done_mag;
  ASSERT_FALSE(read(refused));
  const Log refused_log = log();
  for (const std::string end : {"\r\n", "\r"}) {
    SCOPED_TRACE(end == "\r" ? "CR" : "CR LF");
    ASSERT_TRUE(read(with_line_ends(model, end))) << zan_test::text_log();
    EXPECT_EQ(data::num_sites, 2);
    EXPECT_EQ(data::twos(2), 3);
    EXPECT_EQ(data::gfactor(3, 2), g2z);
    EXPECT_EQ(data::jss(1, 2, 1), j);
    EXPECT_EQ(data::done_mag, mag_line);
    EXPECT_EQ(data::mag_numt, 2);
    EXPECT_FALSE(read(with_line_ends(refused, end)));
    EXPECT_EQ(log(), refused_log);
  }
  // Mixed, and no line end after ****End.
  ASSERT_TRUE(read("****Spin\r1\r\n3\n****GFactor\r\n1 2.1\r2 1.9 2.0 2.2\n****End"))
      << zan_test::text_log();
  EXPECT_EQ(data::num_sites, 2);
  EXPECT_EQ(data::gfactor(3, 2), g2z);
}

TEST(TextLines, EveryLineEndEndsOneLine) {
  // The lines a file holds, whichever line ends it has, also where a read of
  // the file splits a CR LF in two; a line's number counts every line end.
  // The same text held in memory (the window's reading of an input) has the
  // same lines, each found at its offset.
  zan_test::TempDir dir;
  const auto lines_of = [&](const std::string& text) {
    std::vector<std::string> lines;
    const data::TextLinesResult r =
        data::read_text_lines(dir.write("t", text).string(), 0, [&](std::string_view line) {
          lines.emplace_back(line);
          return true;
        });
    EXPECT_EQ(r.status, data::TextLinesResult::ok);
    std::vector<std::string> held;
    data::for_each_text_line(text, [&](std::string_view line, std::size_t offset) {
      EXPECT_EQ(text.substr(offset, line.size()), line);
      held.emplace_back(line);
      return true;
    });
    EXPECT_EQ(held, lines);
    return lines;
  };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(lines_of("a\nb\r\nc\rd"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(lines_of("a\r\rb\r\n\r\nc\n\rd\r"), (Lines{"a", "", "b", "", "c", "", "d"}));
  // The first read of a file takes 64 KiB: a CR LF across its end is one line end.
  const std::string first(65535, 'x');
  EXPECT_EQ(lines_of(first + "\r\nb\r\n"), (Lines{first, "b"}));
  EXPECT_EQ(lines_of(first + "\r\rb"), (Lines{first, "", "b"}));

  const data::TextLinesResult r = data::read_text_lines(
      dir.write("long", "a\rb\r" + std::string(data::kMaxTextLine + 1, 'x')).string(), 0,
      [](std::string_view) { return true; });
  EXPECT_EQ(r.status, data::TextLinesResult::line_too_long);
  EXPECT_EQ(r.line, 3);
}

}  // namespace
