// Bounded line-by-line reading of the job's text files.
#include "data/text_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      const std::size_t piece = static_cast<std::size_t>((nl != nullptr ? nl : end) - p);
      if (line.size() + piece > kMaxTextLine) {
        r.status = TextLinesResult::line_too_long;
        r.line = number;
        return r;
      }
      line.append(p, piece);
      if (nl == nullptr) break;
      if (!each(line)) return r;
      line.clear();
      ++number;
      p = nl + 1;
    }
  }
  if (!line.empty()) each(line);
  return r;
}

std::string line_too_long_message(long long line, std::string_view name) {
  return "Line " + std::to_string(line) + " of " + std::string(name) + " is longer than 1 MB";
}

}  // namespace data
