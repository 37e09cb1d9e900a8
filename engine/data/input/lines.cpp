// The cleaned input lines and their block structure.
#include <utility>

#include "data/input/reader.h"
#include "data/state.h"

namespace data::input {
namespace {
Lines g_current;
const std::string kEmpty;
}  // namespace

int Lines::count(int b) const {
  if (b < 1 || b > 22 || block_line[b] == 0) return 0;
  // The block ends at the header that follows it in block order.
  for (int i = 1; i <= 22; ++i) {
    if (block_order[i] == b) {
      const int next = block_order[i + 1];
      return block_line[next] - block_line[b] - 1;
    }
  }
  return 0;
}

const std::string& Lines::line(int b, int k) const {
  const std::size_t idx = static_cast<std::size_t>(block_line[b] + k - 1);
  return idx < kept.size() ? kept[idx] : kEmpty;
}

const Lines& current() { return g_current; }
void set_current(Lines lines) { g_current = std::move(lines); }

std::string input_name() { return jobtitle + ".input"; }
std::string check_input_hint() { return "Check: " + input_name(); }

}  // namespace data::input
