// The window's reading of a job's input text: the engine's own reading.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "data/input/job_mode.h"
#include "zan.h"

extern "C" int64_t zan_read_job(const char* text, int64_t length, char mode[4], char* letters,
                                int64_t letters_size, int64_t* end) {
  // A null text or a non-positive length gives an empty view, so read_job_mode sees no bytes and
  // the pointer is never read.
  const std::string_view bytes =
      text != nullptr && length > 0 ? std::string_view(text, static_cast<std::size_t>(length))
                                    : std::string_view();
  const data::input::JobMode job = data::input::read_job_mode(bytes);
  const std::string named = data::mode_of(job.mode);
  std::memcpy(mode, named.data(), named.size());
  mode[named.size()] = '\0';
  if (letters != nullptr && letters_size > 0) {
    // Keeps one byte for the terminator: letters_size 5 with 8 letters copies 4 and ends with
    // '\0'.
    const std::size_t kept =
        std::min(job.letters.size(), static_cast<std::size_t>(letters_size - 1));
    std::memcpy(letters, job.letters.data(), kept);
    letters[kept] = '\0';
  }
  if (end != nullptr) *end = static_cast<int64_t>(job.end);
  // Returns the full letter count, not the kept count, so a caller can find truncation by
  // comparing it with letters_size.
  return static_cast<int64_t>(job.letters.size());
}
