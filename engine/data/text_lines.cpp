// Bounded line-by-line reading of the job's text files.
#include "data/text_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "data/run_log.h"

namespace data {
namespace {

// Closes the descriptor on every return path.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

TextLinesResult read_text_lines(const std::string& path, std::size_t max_file,
                                const std::function<bool(std::string_view)>& each) {
  TextLinesResult r;
  Descriptor d;
  // O_NONBLOCK: opening a named pipe must not wait for a writer.
  d.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (d.fd < 0) {
    r.status = TextLinesResult::unreadable;
    r.error = last_error();
    return r;
  }
  struct stat st;
  if (::fstat(d.fd, &st) != 0) {
    r.status = TextLinesResult::unreadable;
    r.error = last_error();
    return r;
  }
  if (!S_ISREG(st.st_mode)) {
    r.status = TextLinesResult::not_regular;
    r.directory = S_ISDIR(st.st_mode);
    return r;
  }

  std::string line;
  std::vector<char> buffer(std::size_t{1} << 16);
  std::size_t total = 0;
  long long number = 1;
  bool after_cr = false;  // the last line ended with a CR, which an LF may follow
  for (;;) {
    const ssize_t got = ::read(d.fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      r.status = TextLinesResult::unreadable;
      r.error = last_error();
      return r;
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
    if (max_file != 0 && total > max_file) {
      r.status = TextLinesResult::too_large;
      return r;
    }
    const char* p = buffer.data();
    const char* const end = p + got;
    while (p < end) {
      if (after_cr) {  // CR LF is one line end, also where a read splits it
        after_cr = false;
        if (*p == '\n') {
          ++p;
          continue;
        }
      }
      const char* eol = std::find_if(p, end, [](char c) { return c == '\n' || c == '\r'; });
      const std::size_t piece = static_cast<std::size_t>(eol - p);
      if (line.size() + piece > kMaxTextLine) {
        r.status = TextLinesResult::line_too_long;
        r.line = number;
        return r;
      }
      line.append(p, piece);
      if (eol == end) break;
      if (!each(line)) return r;
      line.clear();
      ++number;
      after_cr = *eol == '\r';
      p = eol + 1;
    }
  }
  if (!line.empty()) each(line);
  return r;
}

std::string line_too_long_message(long long line, std::string_view name) {
  return "Line " + std::to_string(line) + " of " + std::string(name) + " is longer than 1 MB";
}

}  // namespace data
