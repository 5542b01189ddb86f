// The binary and ASCII coefficient files, and the conversion polynomial.
#include "coeffile.h"

#include <algorithm>

#include "datafile.h"
#include "text_values.h"

namespace coeffile {

// Evaluates the conversion polynomial and moves its coefficients between memory and the two file
// forms. Binary data passes through byte buffers, first the 4-byte group and then 20 bytes per
// set, so on a freshly opened file readHead must run before readSets. ASCII data goes through the
// text reader, and the fit tests compare a group with the chosen data files.
float apply(const CoefSet& c, float v) { return (((c[4] * v + c[3]) * v + c[2]) * v + c[1]) * v + c[0]; }

bool writeBinary(std::FILE* file, int16_t nstart, const std::vector<CoefSet>& sets) {
  uint8_t head[4];
  datafile::putInt16(head, static_cast<int16_t>(sets.size()));
  datafile::putInt16(head + 2, nstart);
  if (std::fwrite(head, 1, 4, file) != 4) return false;
  std::vector<uint8_t> bytes(20 * sets.size());
  // Coefficient index 3 of set index 2 starts at byte 20 * 2 + 4 * 3 = 52 of the buffer, which is
  // 56 bytes past the start of the group.
  for (size_t s = 0; s < sets.size(); ++s)
    for (size_t k = 0; k < 5; ++k) datafile::putFloat(&bytes[20 * s + 4 * k], sets[s][k]);
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

bool readHead(std::FILE* file, Head& head) {
  uint8_t bytes[4];
  if (std::fread(bytes, 1, 4, file) != 4) return false;
  head.NUMSETS = datafile::getInt16(bytes);
  head.NSTART = datafile::getInt16(bytes + 2);
  return true;
}

bool readSets(std::FILE* file, int count, CoefSet* sets) {
  // Zero sets succeed without a read; a negative count fails before the cast could make it a huge
  // size.
  if (count <= 0) return count == 0;
  std::vector<uint8_t> bytes(20 * static_cast<size_t>(count));
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return false;
  for (int s = 0; s < count; ++s)
    for (size_t k = 0; k < 5; ++k) sets[s][k] = datafile::getFloat(&bytes[20 * static_cast<size_t>(s) + 4 * k]);
  return true;
}

bool readAscii(std::FILE* file, CoefSet& set) {
  std::vector<float> values;
  textvalues::TextInput input{file, 0};
  if (textvalues::readReals(input, set.size(), values) != textvalues::ReadStatus::ok) return false;
  std::copy(values.begin(), values.end(), set.begin());
  return true;
}

bool fitsConsecutive(const Head& head, int NFIRST, int NFILES) {
  return head.NSTART == NFIRST && head.NUMSETS == NFILES;
}

bool fitsArbitrary(const Head& head, int NLOW, int NHIGH) {
  // The last number is inclusive: NSTART 5 with 10 sets ends at 5 + 10 - 1 = 14.
  return head.NSTART == NLOW && head.NSTART + head.NUMSETS - 1 == NHIGH;
}

}  // namespace coeffile
