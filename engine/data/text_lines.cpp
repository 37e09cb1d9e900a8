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

// Cuts a stream of bytes into lines at LF, CR LF or a CR alone.  The stream
// comes in pieces (the reads of a file, or one text), and a CR LF that two
// pieces split is one line end.  A line is held until its end, so no line may
// grow beyond max_line bytes.
class LineSplitter {
 public:
  enum Step { go_on, stopped, too_long };
  using Each = std::function<bool(std::string_view, std::size_t)>;

  explicit LineSplitter(std::size_t max_line) : max_line_(max_line) {}

  // Hands each line the piece ends to each(line, offset of its first byte in
  // the stream), until each returns false.
  Step feed(std::string_view piece, const Each& each) {
    const char* const begin = piece.data();
    const char* const end = begin + piece.size();
    const char* p = begin;
    const auto offset = [&](const char* at) { return base_ + static_cast<std::size_t>(at - begin); };
    while (p < end) {
      if (after_cr_) {
        after_cr_ = false;
        if (*p == '\n') {
          line_start_ = offset(++p);
          continue;
        }
      }
      const char* eol = std::find_if(p, end, [](char c) { return c == '\n' || c == '\r'; });
      const std::size_t part = static_cast<std::size_t>(eol - p);
      if (line_.size() + part > max_line_) return too_long;
      line_.append(p, part);
      if (eol == end) break;
      if (!each(line_, line_start_)) return stopped;
      line_.clear();
      ++number_;
      after_cr_ = *eol == '\r';
      p = eol + 1;
      line_start_ = offset(p);
    }
    base_ += piece.size();
    return go_on;
  }

  // Hands over the last line when no line end closed it.
  void finish(const Each& each) {
    if (!line_.empty()) each(line_, line_start_);
  }

  // The number of the line being read, from 1.
  long long number() const { return number_; }

 private:
  std::size_t max_line_;
  std::string line_;
  std::size_t base_ = 0;        // stream offset of the piece being fed
  std::size_t line_start_ = 0;  // stream offset of the line being read
  long long number_ = 1;
  bool after_cr_ = false;       // the last line ended with a CR, which an LF may follow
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

  LineSplitter lines(kMaxTextLine);
  const LineSplitter::Each each_line = [&](std::string_view line, std::size_t) {
    return each(line);
  };
  std::vector<char> buffer(std::size_t{1} << 16);
  std::size_t total = 0;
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
    switch (lines.feed({buffer.data(), static_cast<std::size_t>(got)}, each_line)) {
      case LineSplitter::go_on:
        break;
      case LineSplitter::stopped:
        return r;
      case LineSplitter::too_long:
        r.status = TextLinesResult::line_too_long;
        r.line = lines.number();
        return r;
    }
  }
  lines.finish(each_line);
  return r;
}

void for_each_text_line(std::string_view text,
                        const std::function<bool(std::string_view, std::size_t)>& each) {
  LineSplitter lines(std::string::npos);
  if (lines.feed(text, each) == LineSplitter::go_on) lines.finish(each);
}

std::string line_too_long_message(long long line, std::string_view name) {
  return "Line " + std::to_string(line) + " of " + std::string(name) + " is longer than 1 MB";
}

}  // namespace data
