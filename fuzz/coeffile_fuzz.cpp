// Fuzz target: coefficient files. The input is read as a binary coefficient
// file (4-byte group, fit rule, the sets into their table rows as the option
// dialogue places them) and as an ASCII coefficient file; sets written back
// read the same bits.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/coeffile.h"
#include "common/datafile.h"
#include "fuzz_support.h"

namespace {

using coeffile::CoefSet;
using fuzzsupport::MemoryFile;

/// A selection as the file selection leaves it: first <= last in both modes.
struct Selection {
  bool arbitrary;
  int16_t first;  ///< NFIRST, or NLOW
  int16_t last;   ///< NLAST, or NHIGH
};

/// Reads the binary form into a table over the selection's file numbers, as the option dialogue does.
void readBinary(const uint8_t* data, size_t size, const Selection& sel) {
  MemoryFile file(data, size);
  coeffile::Head head;
  bool read = coeffile::readHead(file.get(), head);
  FUZZ_CHECK(read == (size >= 4));
  if (!read) return;
  FUZZ_CHECK(head.NUMSETS == datafile::getInt16(data) && head.NSTART == datafile::getInt16(data + 2));

  int NFILES = sel.last - sel.first + 1;
  bool fits = sel.arbitrary ? coeffile::fitsArbitrary(head, sel.first, sel.last)
                            : coeffile::fitsConsecutive(head, sel.first, NFILES);
  if (!fits) return;
  // The rule leaves the sets exactly inside the table.
  FUZZ_CHECK(head.NSTART == sel.first && head.NUMSETS == NFILES);
  std::vector<CoefSet> table(static_cast<size_t>(NFILES));
  bool complete = coeffile::readSets(file.get(), head.NUMSETS, &table[static_cast<size_t>(head.NSTART - sel.first)]);
  FUZZ_CHECK(complete == (size >= static_cast<size_t>(4L + 20L * head.NUMSETS)));
  if (!complete) return;
  for (int s = 0; s < head.NUMSETS; ++s)
    for (size_t k = 0; k < 5; ++k) {
      float expected = datafile::getFloat(data + 4 + 20 * s + 4 * k);
      // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the bits must survive, NaNs included
      FUZZ_CHECK(std::memcmp(&table[static_cast<size_t>(s)][k], &expected, 4) == 0);
    }
}

/// Sets written by the binary writer come back bit for bit, after the 4-byte group.
void roundTrip(const uint8_t* data, size_t size) {
  size_t count = std::min<size_t>(size / 20, 100);
  std::vector<CoefSet> sets(count);
  for (size_t s = 0; s < count; ++s)
    for (size_t k = 0; k < 5; ++k) sets[s][k] = datafile::getFloat(data + 20 * s + 4 * k);
  int16_t nstart = size >= 2 ? datafile::getInt16(data) : int16_t{0};

  char* written = nullptr;
  size_t writtenSize = 0;
  std::FILE* out = ::open_memstream(&written, &writtenSize);
  FUZZ_CHECK(out != nullptr);
  FUZZ_CHECK(coeffile::writeBinary(out, nstart, sets));
  std::fclose(out);
  FUZZ_CHECK(writtenSize == 4 + 20 * count);

  MemoryFile back(reinterpret_cast<const uint8_t*>(written), writtenSize);
  coeffile::Head head;
  FUZZ_CHECK(coeffile::readHead(back.get(), head));
  FUZZ_CHECK(head.NUMSETS == static_cast<int16_t>(count) && head.NSTART == nstart);
  std::vector<CoefSet> again(count);
  FUZZ_CHECK(coeffile::readSets(back.get(), head.NUMSETS, again.data()));
  FUZZ_CHECK(count == 0 || std::memcmp(again.data(), sets.data(), count * sizeof(CoefSet)) == 0);
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): open_memstream allocated it with malloc
  std::free(written);
}

/// The ASCII form: five finite numbers when accepted; the polynomial of them stays defined.
void readAscii(const uint8_t* data, size_t size) {
  MemoryFile file(data, size);
  CoefSet set{};
  if (!coeffile::readAscii(file.get(), set)) return;
  for (float c : set) FUZZ_CHECK(std::isfinite(c));
  float v = 0.0f;
  FUZZ_CHECK(coeffile::apply(set, v) == set[0]);
  v = 1.0f;
  (void)coeffile::apply(set, v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The selection comes from the input's last bytes, so that the front stays a plain file.
  fuzzsupport::Bytes tail(size >= 5 ? data + size - 5 : data, size >= 5 ? 5 : 0);
  Selection sel{(tail.u8() & 1) != 0, static_cast<int16_t>(tail.u16()), static_cast<int16_t>(tail.u16())};
  if (sel.last < sel.first) std::swap(sel.first, sel.last);
  // A selection whose count does not fit the 16-bit file count does not occur.
  if (sel.last - sel.first + 1 > 32767) sel.last = static_cast<int16_t>(sel.first + 32766);
  // A fitting file's own head makes the fit rule's accepting side reachable.
  if (size >= 4 && (data[size - 1] & 0x80)) {
    int16_t numsets = datafile::getInt16(data), nstart = datafile::getInt16(data + 2);
    if (numsets >= 1 && nstart + numsets - 1 <= 32767) {
      sel.first = nstart;
      sel.last = static_cast<int16_t>(nstart + numsets - 1);
    }
  }
  readBinary(data, size, sel);
  roundTrip(data, size);
  readAscii(data, size);
  return 0;
}
