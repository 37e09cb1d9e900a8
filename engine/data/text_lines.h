// Line-by-line reading of the text files a job reads (the input file and the
// experimental tables), with bounds on what one line and the whole file may hold.
//
// Only a regular file is read: a named pipe, a device or a folder of the file's
// name is refused without blocking (the file is opened without waiting for a
// writer), so no file name can hang a job or feed it an endless stream.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace data {

struct TextLinesResult {
  enum Status {
    ok,             // every line was handed over (or the caller stopped early)
    unreadable,     // the file could not be opened or read; error holds errno
    not_regular,    // a pipe, device or folder; directory tells a folder apart
    line_too_long,  // line number `line` holds more than the line bound
    too_large,      // the file holds more than the file bound
  };
  Status status = ok;
  int error = 0;
  bool directory = false;
  long long line = 0;
};

// Hands each line of the file at path to each(line), without its line end, in
// file order: a line ends with LF, CR LF or a CR alone (the line end of old Mac
// editors), so a file reads the same whichever editor saved it; a last line
// without a line end is handed over too.  each returns false to stop
// reading.  A line may hold kMaxTextLine characters, the file max_file (0: no
// bound); more is refused before it is held in memory.
TextLinesResult read_text_lines(const std::string& path, std::size_t max_file,
                                const std::function<bool(std::string_view)>& each);

// Hands each line of a text held in memory to each(line, offset), where offset
// is the line's first byte in text: the lines of the same bytes that
// read_text_lines hands over for a file, ended where it ends them.  Lines are
// not bounded here.  each returns false to stop.
void for_each_text_line(std::string_view text,
                        const std::function<bool(std::string_view, std::size_t)>& each);

// The bound of one line of any text file the engine reads: 1 MB.
inline constexpr std::size_t kMaxTextLine = std::size_t{1} << 20;

// "Line <k> of <name> is longer than 1 MB", the report of a line above kMaxTextLine.
std::string line_too_long_message(long long line, std::string_view name);

}  // namespace data
