// The engine's one array type.
//
// Column-major (first index fastest), contiguous (LAPACK takes data() directly),
// with a lower bound per dimension: 1 by default, -k..k for the crystal-field rows
// a2(n, -2:2).  Index arithmetic is 64-bit.  With ZAN_BOUNDS_CHECK defined every
// index is checked and a bad one stops the program with a message (a programming
// error, never an input error).
//
// Usage:
//   data::Array<double, 2> a2;
//   a2.allocate(n, data::Dim{-2, 2});   // a2(1..n, -2..2), zero-filled
//   a2(i, q) = 1.0;
//   double* row = &a2(1, -2);           // the first element, for LAPACK
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "data/memory.h"

namespace data {

using Index = std::int64_t;

// One dimension: an extent n (bounds 1..n) or explicit bounds lo..hi.
struct Dim {
  Index lo = 1;
  Index hi = 0;
  Dim(Index n) : lo(1), hi(n) {}  // NOLINT: implicit on purpose, a2.allocate(n, 3)
  Dim(Index l, Index h) : lo(l), hi(h) {}
  Index extent() const { return hi >= lo ? hi - lo + 1 : 0; }
};

[[noreturn]] inline void array_index_fault(const char* what, Index i, Index lo, Index hi) {
  std::fprintf(stderr, "array index fault: %s %lld outside %lld..%lld\n", what,
               static_cast<long long>(i), static_cast<long long>(lo),
               static_cast<long long>(hi));
  std::abort();
}

template <class T, int Rank>
class Array {
  static_assert(Rank >= 1 && Rank <= 7, "rank 1 to 7");

 public:
  Array() = default;

  // Allocates (or re-allocates) with the given dimensions and value-initialises
  // every element.  Returns false, leaving the array unallocated, when the size
  // overflows or the memory cannot be had (a large array is compared with the
  // available memory first); the caller reports it.
  template <class... D>
  bool allocate(D... dims) {
    static_assert(sizeof...(D) == Rank, "one dimension per rank");
    const Dim d[Rank] = {Dim(dims)...};
    return allocate_dims(d);
  }

  bool allocate_dims(const Dim* d) {
    deallocate();
    Index total = 1;
    for (int r = 0; r < Rank; ++r) {
      const Index e = d[r].extent();
      if (e != 0 && total > std::numeric_limits<Index>::max() / static_cast<Index>(sizeof(T)) / e)
        return false;
      total *= e;
    }
    const double bytes = static_cast<double>(total) * static_cast<double>(sizeof(T));
    if (bytes >= kCheckedAllocationBytes && !memory_fits(bytes)) return false;
    try {
      store_.assign(static_cast<std::size_t>(total), T{});
    } catch (const std::bad_alloc&) {
      store_.clear();
      store_.shrink_to_fit();
      return false;
    } catch (const std::length_error&) {
      return false;
    }
    Index stride = 1;
    for (int r = 0; r < Rank; ++r) {
      lo_[r] = d[r].lo;
      ext_[r] = d[r].extent();
      stride_[r] = stride;
      stride *= ext_[r];
    }
    offset_ = 0;
    for (int r = 0; r < Rank; ++r) offset_ += lo_[r] * stride_[r];
    allocated_ = true;
    return true;
  }

  void deallocate() {
    std::vector<T>().swap(store_);
    allocated_ = false;
    lo_.fill(1);
    ext_.fill(0);
    stride_.fill(0);
    offset_ = 0;
  }

  bool allocated() const { return allocated_; }
  Index size() const { return static_cast<Index>(store_.size()); }
  Index extent(int dim) const { return ext_[dim - 1]; }      // dim counts from 1
  Index lbound(int dim) const { return lo_[dim - 1]; }
  Index ubound(int dim) const { return lo_[dim - 1] + ext_[dim - 1] - 1; }

  T* data() { return store_.data(); }
  const T* data() const { return store_.data(); }
  T* begin() { return store_.data(); }
  T* end() { return store_.data() + store_.size(); }
  const T* begin() const { return store_.data(); }
  const T* end() const { return store_.data() + store_.size(); }
  void fill(const T& v) { std::fill(store_.begin(), store_.end(), v); }

  template <class... I>
  T& operator()(I... idx) {
    return store_[static_cast<std::size_t>(linear(idx...))];
  }
  template <class... I>
  const T& operator()(I... idx) const {
    return store_[static_cast<std::size_t>(linear(idx...))];
  }

  // Offset of an element from data(), for passing contiguous sub-blocks.
  template <class... I>
  Index linear(I... idx) const {
    static_assert(sizeof...(I) == Rank, "one index per rank");
    const Index ix[Rank] = {static_cast<Index>(idx)...};
    Index off = -offset_;
    for (int r = 0; r < Rank; ++r) {
#ifdef ZAN_BOUNDS_CHECK
      if (!allocated_) array_index_fault("unallocated array, index", ix[r], 1, 0);
      if (ix[r] < lo_[r] || ix[r] >= lo_[r] + ext_[r])
        array_index_fault("index", ix[r], lo_[r], lo_[r] + ext_[r] - 1);
#endif
      off += ix[r] * stride_[r];
    }
    return off;
  }

 private:
  std::vector<T> store_;
  std::array<Index, Rank> lo_{};
  std::array<Index, Rank> ext_{};
  std::array<Index, Rank> stride_{};
  Index offset_ = 0;
  bool allocated_ = false;
};

}  // namespace data
