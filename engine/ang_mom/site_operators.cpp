// Operator matrix files of "mat" mode.
#include "ang_mom/site_operators.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ang_mom/basis.h"
#include "ang_mom/spin_operators.h"
#include "data/format.h"
#include "data/job_files.h"
#include "data/run_log.h"
#include "data/state.h"

namespace ang_mom {
namespace {

using cplx = std::complex<double>;

enum class Op { Sx, Sy, Sz, Lx, Ly, Lz };

const char* op_name(Op op) {
  switch (op) {
    case Op::Sx: return "Sx";
    case Op::Sy: return "Sy";
    case Op::Sz: return "Sz";
    case Op::Lx: return "Lx";
    case Op::Ly: return "Ly";
    case Op::Lz: return "Lz";
  }
  return "";
}

// <bra|Op|ket> of basis column col (spin column k = col, orbital index col - maxsnum).
cplx element(Op op, int col, BasisRow ket, BasisRow bra) {
  const int l = col - data::maxsnum;
  switch (op) {
    case Op::Sx: return sx(col, 0, ket, bra);
    case Op::Sy: return sy(col, 0, ket, bra);
    case Op::Sz: return szed(col, 0, ket, bra);
    case Op::Lx: return lx(l, ket, bra);
    case Op::Ly: return ly(l, ket, bra);
    case Op::Lz: return ket(col) == bra(col) ? 0.5 * ket(col) : 0.0;
  }
  return 0.0;
}

// The non-zero candidates of one operator: a single-site component connects a ket
// only with the bras that differ from it in the operator's column by at most one
// step, all other columns equal, i.e. the states r - stride, r, r + stride.
struct Entries {
  // For ket r (0-based): bra index and element of the three candidates; bra -1
  // when the step leaves the column's range.
  std::vector<long long> bra;
  std::vector<cplx> value;
};

// Fills the entries; false when the abort flag was set on the way.
bool fill(Op op, int col, Entries& e) {
  const long long dim = data::totaldim;
  const long long stride = column_stride(col);
  const int top = column_top(col);
  e.bra.assign(static_cast<std::size_t>(3 * dim), -1);
  e.value.assign(static_cast<std::size_t>(3 * dim), 0.0);
  for (long long r = 0; r < dim; ++r) {
    if (data::aborted()) return false;
    const BasisRow ket = basis_row(r + 1);
    const int m = ket(col);
    for (int s = -1; s <= 1; ++s) {
      const int mb = m + 2 * s;
      if (mb < -top || mb > top) continue;
      const long long c = r + s * stride;
      const std::size_t slot = static_cast<std::size_t>(3 * r + s + 1);
      e.bra[slot] = c;
      e.value[slot] = element(op, col, ket, basis_row(c + 1));
    }
  }
  return true;
}

// The first NaN element in the order of the bra (outer) and the ket (inner), as
// 1-based (ket, bra); (0, 0) when there is none.
std::pair<long long, long long> first_nan(const Entries& e) {
  std::pair<long long, long long> found{0, 0};
  for (std::size_t slot = 0; slot < e.bra.size(); ++slot) {
    if (e.bra[slot] < 0) continue;
    const cplx v = e.value[slot];
    if (!std::isnan(v.real()) && !std::isnan(v.imag())) continue;
    const long long r = static_cast<long long>(slot / 3) + 1, c = e.bra[slot] + 1;
    if (found.first == 0 || c < found.second || (c == found.second && r < found.first)) found = {r, c};
  }
  return found;
}

// Writes the file through a temporary file in the same folder, handed over to go
// into place when complete; false after a reported failure (the system's reason
// and the file's name, as the other writers report it) or when the job was
// stopped.
bool write_file(const std::filesystem::path& path, const Entries& e) {
  const long long dim = data::totaldim;
  const std::string zero = data::fmt_e(0.0, 24, 15, 3);
  std::string tmp;
  int error = 0;  // the errno of the first call that failed
  const auto failed = [&error] {
    if (error == 0) error = data::last_error();
  };
  std::string check;
  std::FILE* f = data::create_temp_beside(path.string(), tmp, check);
  const bool created = f != nullptr;
  if (!created) failed();
  if (created) {
    std::vector<char> buffer(1 << 20);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    std::string zeros;
    for (long long c = 0; c < dim; ++c) zeros += zero;
    zeros += '\n';
    std::string line;
    for (int part = 0; part < 2 && error == 0 && !data::aborted(); ++part) {
      if (part == 1 && std::fputc('\n', f) == EOF) failed();
      for (long long r = 0; r < dim && error == 0 && !data::aborted(); ++r) {
        line = zeros;
        for (int s = 0; s < 3; ++s) {
          const std::size_t slot = static_cast<std::size_t>(3 * r + s);
          if (e.bra[slot] < 0) continue;
          const double v = part == 0 ? e.value[slot].real() : e.value[slot].imag();
          if (v == 0.0) continue;  // -0.0 prints as 0 like every other zero
          line.replace(static_cast<std::size_t>(e.bra[slot]) * 24, 24, data::fmt_e(v, 24, 15, 3));
        }
        if (std::fwrite(line.data(), 1, line.size(), f) != line.size()) failed();
      }
    }
    if (std::fclose(f) != 0) failed();
  }
  if (error == 0 && !data::aborted()) {
    error = data::put_in_place(tmp, path.string());
    if (error == 0) return true;
  }
  std::error_code ec;
  if (created) std::filesystem::remove(tmp, ec);
  if (data::aborted()) return false;
  data::fatal_lines({data::io_error_line(error), "Check: " + check});
  return false;
}

// Fills, checks and writes one operator of one site; false when the job ends.
bool write_operator(Op op, int col, int site, Entries& e) {
  if (!fill(op, col, e)) return false;
  const auto nan = first_nan(e);
  if (nan.first != 0) {
    data::fatal_lines({data::fmt_a("Element ", 8) + data::fmt_i(nan.first, 8) +
                       data::fmt_i(nan.second, 8) + data::fmt_a(" is NaN", 7)});
    return false;
  }
  std::string nn = std::to_string(site);
  if (nn.size() < 2) nn.insert(nn.begin(), '0');
  const std::filesystem::path path =
      std::filesystem::path(data::workdir) / (data::jobtitle + "_" + op_name(op) + "_" + nn + ".res");
  return write_file(path, e);
}

}  // namespace

void site_operators() {
  if (data::aborted()) return;
  // The product basis exists only for the full Hamiltonian.
  if (data::approx == 1 || !data::basis_lookup.allocated()) return;
  for (int i = 100; i <= data::num_sites; ++i) {
    if (data::twos(i) != 0 || data::twol(i) != 0) {
      data::fatal_lines({"Can only print site-specific operators for < 100 sites"});
      return;
    }
  }
  Entries e;
  for (int k = 1; k <= data::maxsnum; ++k)
    for (Op op : {Op::Sx, Op::Sy, Op::Sz})
      if (!write_operator(op, k, data::locs(k), e)) return;
  for (int l = 1; l <= data::maxlnum; ++l)
    for (Op op : {Op::Lx, Op::Ly, Op::Lz})
      if (!write_operator(op, data::maxsnum + l, data::locl(l), e)) return;
}

}  // namespace ang_mom
