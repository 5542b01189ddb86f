// Arrays of NumPy's .npy format (version 1.0), little-endian and in C order,
// written as they go: the header is written first with a row count of 0 and
// written again, padded to the same size, when the rows are all there. A
// reader that is handed the file before then sees no row. Rows of a fixed
// size may be written in any order, each at its own offset (writeAt).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace npy {

/// The bytes of every header written here: magic, version, length and the
/// dict padded with spaces, ending in a line feed (a multiple of 64 bytes).
inline constexpr size_t kHeaderBytes = 128;

/// The header of an array of `rows` × `columns` values of `descr` ("<f4",
/// "<f8"); columns 0 makes it one-dimensional, of `rows` values.
std::string header(const std::string& descr, uint64_t rows, uint64_t columns);

/// Writes the header again, with the final row count, at the start of a file
/// open for writing and seeking; false when the seek or the write fails.
bool patchHeader(std::FILE* file, const std::string& descr, uint64_t rows, uint64_t columns);

/// Writes `size` bytes at `offset` of the open file `descriptor`, leaving its
/// position alone (safe from several threads at once, at offsets that do not
/// overlap); 0 when all are written, else the errno of the failure.
int writeAt(int descriptor, const void* bytes, size_t size, uint64_t offset);

}  // namespace npy
