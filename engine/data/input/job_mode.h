// The mode, the observable letters and the end of the input of a job, read
// from the text of its input file as the reader reads the file, without
// running the job or touching its state: the window lays out its plots and
// its report by them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "data/input/items.h"
#include "data/state.h"

namespace data::input {

struct JobMode {
  std::string mode = kDefaultMode;        // the mode word, whole (data::mode_of names the mode)
  std::string letters = kDefaultLetters;  // the observable letters
  std::size_t end = 0;  // bytes up to the end of the ****End line, its line end left
                        // out; the text's length when it has none
};

// Reads text (the bytes of an input file) as the reader reads the file: its
// lines, ended at LF, CR LF or a CR alone; the lines it drops (blank, or a
// comment); the ****End line, after which nothing is read; and the opmode
// lines of ****Params, in order, each as the reader reads it (a later line
// replaces an earlier one, nothing after a slash is read, a line the reader
// refuses changes nothing).
JobMode read_job_mode(std::string_view text);

// The words of an opmode line (a cleaned line of ****Params): the mode and the
// letters, each stored whole, without blanks around it; a slash keeps the
// words it leaves out.  False, both unchanged, for a line the reader refuses,
// after the report through `report`.
bool opmode_words(const std::string& line, const LineReport& report, std::string& mode,
                  std::string& letters);

}  // namespace data::input
