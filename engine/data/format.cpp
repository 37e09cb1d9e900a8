// Fortran edit descriptors.
#include "data/format.h"

namespace data {

std::string fmt_a(std::string_view text, int w) {
  std::string s(text.substr(0, static_cast<std::size_t>(w < 0 ? 0 : w)));
  if (static_cast<int>(s.size()) < w) s.append(static_cast<std::size_t>(w) - s.size(), ' ');
  return s;
}

std::string fmt_a(std::string_view text) { return std::string(text); }

std::string fmt_i(long long value, int w) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - digits.size(), ' ') + digits;
}

}  // namespace data
