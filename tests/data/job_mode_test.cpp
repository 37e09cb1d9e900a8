// The window reads a job's mode, its letters and the end of its input through
// zan_read_job; a run reads them with the input reader.  Both read the same
// lines the same way: a note after a slash, a comment, a line or paragraph
// separator inside a comment, upper case, TABs and CR line ends.
#include <string>
#include <vector>

#include "data/input/job_mode.h"
#include "reader_fixture.h"
#include "zan.h"

namespace {

using namespace reader_test;

struct Case {
  const char* name;
  std::string text;      // the input file's bytes
  std::string mode;      // the mode the job runs in
  std::string letters;
  std::string end_line;  // the line that ends the input, as written ("" for none)
  bool runs = true;      // the reader takes the job (false: it refuses it)
};

const std::string kLs = "\xe2\x80\xa8";  // U+2028 LINE SEPARATOR in UTF-8
const std::string kPs = "\xe2\x80\xa9";  // U+2029 PARAGRAPH SEPARATOR

// One site, the model every job below reads; the fit and survey blocks give
// those modes a parameter.
const std::string kSpin = "****Spin\n1\n";
const std::string kFit = "****Fit\nsimplex\n2.0\ngf 1 4\n--\n";
const std::string kSurvey = "****Survey\nresidual\n1.9 2.1 3\ngf 1 4\n--\n";

std::vector<Case> cases() {
  return {
      {"a note after a slash names another mode",
       kSpin + kFit + "****Params\nopmode fit s / fit to the measured table\n****End\n", "fit",
       "s", "****End"},
      {"notes with the letters of modes",
       kSpin + "****Params\nopmode sim s / measured surface pressure, fitted\n****End\n", "sim",
       "s", "****End"},
      {"a note glued to the slash",
       kSpin + kSurvey + "****Params\nopmode sur s/sim fit\n****End\n", "sur", "s", "****End"},
      {"a line separator in a comment after opmode",
       kSpin + kFit + "****Params\nopmode fit s\n! first we only simulated:" + kLs +
           "opmode sim s\n****End\n",
       "fit", "s", "****End"},
      {"a paragraph separator in a comment after opmode",
       kSpin + kFit + "****Params\nopmode fit s\n! first we only simulated:" + kPs +
           "opmode sim s\n****End\n",
       "fit", "s", "****End"},
      {"a line separator before letters the job does not compute",
       kSpin + "****Params\nopmode sim smg\n! next time:" + kLs + "opmode sim e\n****End\n",
       "sim", "smg", "****End"},
      {"a line separator before ****End in a comment",
       "! see the end of the old file:" + kLs + "****End\n" + kSpin +
           "****Params\nopmode sim sl\n****End\n",
       "sim", "sl", "****End"},
      {"a paragraph separator before ****End in a comment",
       kSpin + "****Params\nopmode sim m\n! the old file ended here:" + kPs +
           "****End\nopmode sim c\n****End\n",
       "sim", "c", "****End"},
      {"NEL, VT and FF inside a comment",
       kSpin + kFit + "****Params\nopmode fit s\n! a\xc2\x85opmode sim e\v\fopmode sim m\n"
                      "****End\n",
       "fit", "s", "****End"},
      {"several opmode lines: the last one holds",
       kSpin + "****Params\nopmode fit m\nopmode sur c\nopmode sim h\n****End\n", "sim", "h",
       "****End"},
      {"a slash keeps the letters of the line before",
       kSpin + "****Params\nopmode fit sm\nopmode sim /\n****End\n", "sim", "sm", "****End"},
      {"comment lines",
       kSpin + "****Params\nopmode sim m\n! opmode fit e\n# opmode fit e\n/ opmode fit e\n"
               "  ! opmode fit e\n****End\n",
       "sim", "m", "****End"},
      {"upper case", kSpin + kFit + "****PARAMS\nOPMODE FIT SM\n****END\n", "fit", "sm",
       "****END"},
      {"TABs between the words",
       kSpin + "****EPR\nfepr 9.5\n****Params\nopmode\tsim\t \tle\n****End\n", "sim", "le",
       "****End"},
      {"CR line ends",
       "****Spin\r1\r****Params\ropmode sim m\r! x" + kLs + "opmode fit e\r****End\r", "sim",
       "m", "****End"},
      {"CR LF line ends",
       kSpin + kFit + "****Params\r\nopmode fit m\r\n****End\r\nopmode sim e\r\n", "fit", "m",
       "****End"},
      {"opmode after ****End is not read",
       kSpin + "****Params\nopmode sim m\n****End\nopmode fit e\n", "sim", "m", "****End"},
      {"opmode before the first block is not read",
       "opmode fit e\n" + kSpin + "****Params\nmaxcpu 1\n****End\n", "sim", "l", "****End"},
      {"the mode word's first three letters",
       kSpin + kFit + "****Params\nopmode fitting sm\n****End\n", "fit", "sm", "****End"},
      {"quoted words and a comma",
       kSpin + "****Params\nopmode 'sim',\"ms\"\n****End\n", "sim", "ms", "****End"},
      {"an End line with blanks and more words",
       kSpin + "* * * *End of the job\n****Params\nopmode fit e\n", "sim", "l",
       "* * * *End of the job"},
      {"indented headers",
       "  ****Spin\n1\n  ****Params\nopmode sim mc\n  ****End of it\n", "sim", "mc",
       "  ****End of it"},
      {"the cou mode", "****Spin\n1\n1\n****Params\nopmode cou l\n****End\n", "cou", "l",
       "****End"},
      // The reader refuses these jobs; the window reads what it would.
      {"no End line", kSpin + "****Params\nopmode fit m\nopmode sim e\n", "sim", "e", "", false},
      {"a refused opmode line changes nothing",
       kSpin + "****Params\nopmode fit s\nopmode sim\n****End\n", "fit", "s", "****End", false},
      {"a keyword run into its mode",
       kSpin + "****Params\nopmodefit s\n****End\n", "sim", "l", "****End", false},
  };
}

// The window's reading: the mode, the letters and the end of the input.
struct Window {
  std::string mode, letters;
  std::int64_t end = -1;
};

Window window_reading(const std::string& text) {
  Window w;
  char mode[4] = "xyz";
  std::vector<char> letters(text.size() + 1, 'x');
  const std::int64_t count =
      zan_read_job(text.data(), static_cast<std::int64_t>(text.size()), mode, letters.data(),
                   static_cast<std::int64_t>(letters.size()), &w.end);
  w.mode = mode;
  w.letters = letters.data();
  EXPECT_EQ(count, static_cast<std::int64_t>(w.letters.size()));
  return w;
}

// The end of the input: just after the line that ends it, or the whole text.
std::int64_t expected_end(const Case& c) {
  if (c.end_line.empty()) return static_cast<std::int64_t>(c.text.size());
  // The End line is the last line of the cases that holds it (after the line
  // separator of a comment, the same words are no line).
  std::size_t at = c.text.find(c.end_line);
  while (at != std::string::npos && at > 0 && c.text[at - 1] != '\n' && c.text[at - 1] != '\r')
    at = c.text.find(c.end_line, at + 1);
  return static_cast<std::int64_t>(at + c.end_line.size());
}

using JobModeReading = ReaderTest;

TEST_F(JobModeReading, TheWindowReadsWhatTheRunReads) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Window w = window_reading(c.text);
    EXPECT_EQ(w.mode, c.mode);
    EXPECT_EQ(w.letters, c.letters);
    EXPECT_EQ(w.end, expected_end(c));
    const bool read_ok = read(c.text);
    EXPECT_EQ(read_ok, c.runs) << zan_test::text_log();
    if (!c.runs) continue;
    EXPECT_EQ(data::mode(), w.mode);
    EXPECT_EQ(data::operationmodeb, w.letters);
    // Nothing after the end is read: the input cut there reads the same.
    ASSERT_TRUE(read(c.text.substr(0, static_cast<std::size_t>(w.end)))) << zan_test::text_log();
    EXPECT_EQ(data::mode(), w.mode);
    EXPECT_EQ(data::operationmodeb, w.letters);
  }
}

TEST_F(JobModeReading, LettersAreCutToTheBuffer) {
  const std::string text = kSpin + "****Params\nopmode sim smchle\n****End\n";
  char mode[4];
  char letters[4] = "???";
  std::int64_t end = 0;
  EXPECT_EQ(zan_read_job(text.data(), static_cast<std::int64_t>(text.size()), mode, letters, 4,
                         &end),
            6);
  EXPECT_STREQ(mode, "sim");
  EXPECT_STREQ(letters, "smc");
  // No text reads as a job without an opmode line.
  EXPECT_EQ(zan_read_job(nullptr, 0, mode, letters, 4, &end), 1);
  EXPECT_STREQ(mode, "sim");
  EXPECT_STREQ(letters, "l");
  EXPECT_EQ(end, 0);
}

TEST_F(JobModeReading, TheWindowsReadingReportsNothing) {
  // A refused line is read quietly: no report, no abort flag.
  zan_test::fresh_job();
  const data::input::JobMode job = data::input::read_job_mode(
      kSpin + "****Params\nopmode fit s\nopmode\nopmode fit 1.5e999 x\n****End\n");
  EXPECT_EQ(job.mode, "fit");
  EXPECT_EQ(job.letters, "s");
  EXPECT_FALSE(data::aborted());
  EXPECT_TRUE(log().empty());
}

}  // namespace
