// The coefficient file formats, binary and ASCII, and the conversion polynomial.
//
// Five single-precision coefficients of a degree-4
// polynomial per data file number (binary form, written by `coefgen`), or one
// set for the whole run (ASCII form, free-form numbers).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace coeffile {

/// c1 … c5 of v ↦ c1 + c2·v + c3·v² + c4·v³ + c5·v⁴.
using CoefSet = std::array<float, 5>;

/// The 4-byte group at the start of a binary coefficient file.
struct Head {
  int16_t NUMSETS = 0;
  int16_t NSTART = 0;
};

/// The polynomial by nested multiplication from c5: ((((c5·v + c4)·v + c3)·v + c2)·v + c1).
float apply(const CoefSet& set, float volts);

/// Writes the 4-byte group and the sets, set after set; false on a write failure.
bool writeBinary(std::FILE* file, int16_t nstart, const std::vector<CoefSet>& sets);
/// Reads the 4-byte group; false when the file ends or fails.
bool readHead(std::FILE* file, Head& head);
/// Reads `count` sets in one request; false when the file holds fewer.
bool readSets(std::FILE* file, int count, CoefSet* sets);

/// Reads the first five free-form numbers of an ASCII coefficient file (any
/// number of lines); false when the file ends first or holds something else.
bool readAscii(std::FILE* file, CoefSet& set);

/// The fit rule of a binary file. Consecutive and command-line selections give
/// NFIRST and NFILES; arbitrary selection gives NLOW and NHIGH.
bool fitsConsecutive(const Head& head, int NFIRST, int NFILES);
bool fitsArbitrary(const Head& head, int NLOW, int NHIGH);

}  // namespace coeffile
