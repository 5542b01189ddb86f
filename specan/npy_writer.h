// Arrays of NumPy's .npy format (version 1.0), little-endian and in C order,
// written as they go: the header is written first with a row count of 0 and
// written again, padded to the same size, when the rows are all there. A
// reader that is handed the file before then sees no row.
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

}  // namespace npy
