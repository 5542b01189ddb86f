// Storage of the records in flight: arrays aligned for the vector paths, and
// arrays whose pages are first touched by whoever fills them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace spectrum {

/// Allocator of storage aligned to Alignment bytes (a power of two): cache
/// lines for arrays that vector code reads whole vectors from, pages for the
/// twiddle tables, whose place in the cache sets is then known.
template <typename T, size_t Alignment>
struct AlignedAllocator {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = AlignedAllocator<U, Alignment>;
  };
  AlignedAllocator() = default;
  template <typename U>
  AlignedAllocator(const AlignedAllocator<U, Alignment>&) {}
  /// Storage for n values of T, aligned to Alignment bytes.
  T* allocate(size_t n) { return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{Alignment})); }
  /// Releases storage from allocate.
  void deallocate(T* p, size_t) { ::operator delete (p, std::align_val_t{Alignment}); }
  template <typename U>
  bool operator==(const AlignedAllocator<U, Alignment>&) const {
    return true;
  }
  template <typename U>
  bool operator!=(const AlignedAllocator<U, Alignment>&) const {
    return false;
  }
};

/// Storage aligned to a 64-byte cache line.
template <typename T>
using CacheLineAllocator = AlignedAllocator<T, 64>;

/// Cache-line storage whose new elements are left uninitialised: a vector
/// sized with it writes nothing, so the pages of a record array are first
/// written (and faulted in) by the worker thread that fills the record, not
/// by the set-up that sizes every array in flight. Only for arrays whose
/// every element is written before it is read.
template <typename T>
struct UntouchedAllocator : CacheLineAllocator<T> {
  template <typename U>
  struct rebind {
    using other = UntouchedAllocator<U>;
  };
  UntouchedAllocator() = default;
  template <typename U>
  UntouchedAllocator(const UntouchedAllocator<U>&) {}
  /// A new element without a value: default-initialised.
  template <typename U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

/// The values of one record of one channel in flight (filled before use).
using RecordValues = std::vector<float, UntouchedAllocator<float>>;

/// The bytes of records read from a data file (filled before use).
using RecordBytes = std::vector<uint8_t, UntouchedAllocator<uint8_t>>;

}  // namespace spectrum
