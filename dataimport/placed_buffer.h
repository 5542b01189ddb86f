// A buffer whose first value sits at a chosen offset within a memory page.
//
// The kernel copies a write into the page cache fastest when the bytes lie
// in memory as they will lie in the file's pages: a buffer written at file
// offset F is best placed at an address that is F modulo the page size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dataimport {

/// The page size the placement aims at.
inline constexpr size_t kPlacementPage = 4096;

template <typename T>
class PlacedBuffer {
 public:
  using value_type = T;

  /// offsetInPage: the byte offset within a page of the first value (a multiple of sizeof(T)).
  explicit PlacedBuffer(size_t offsetInPage = 0) : offset_(offsetInPage % kPlacementPage) {}

  /// Sets the size; values are kept while the size stays within what was
  /// ever held, and are undefined beyond that or after growing past it.
  void resize(size_t count) {
    if (count > capacity_) {
      storage_.assign(count + kPlacementPage / sizeof(T) + 1, T{});
      auto address = reinterpret_cast<uintptr_t>(storage_.data());
      size_t shift = (offset_ + kPlacementPage - address % kPlacementPage) % kPlacementPage;
      start_ = shift / sizeof(T);
      capacity_ = count;
    }
    size_ = count;
  }

  T* data() { return storage_.data() + start_; }
  const T* data() const { return storage_.data() + start_; }
  size_t size() const { return size_; }
  T& operator[](size_t k) { return data()[k]; }
  const T& operator[](size_t k) const { return data()[k]; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }

 private:
  size_t offset_;
  std::vector<T> storage_;
  size_t start_ = 0;
  size_t capacity_ = 0;
  size_t size_ = 0;
};

}  // namespace dataimport
