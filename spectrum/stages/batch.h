// A batch of the stream over a data file: consecutive records as they go
// through the stream's steps, and what each role of the stream keeps of
// them (the records read, the segments, the writes, the transforms).
#pragma once

#include <cstdint>
#include <vector>

#include "common/fields.h"
#include "engine/record_storage.h"
#include "engine/spectral_kernel.h"
#include "prep.h"

namespace spectrum {

/// Values of one channel a batch holds at most (records × points).
constexpr int32_t kBatchValues = 65536;

/// What every role of the stream knows of the records of the data file.
struct StreamShape {
  int channels = 1;
  int32_t points = 0, half = 0;
  int32_t records = 0;   ///< records of the data file
  bool taper = false;    ///< the records are tapered
  bool overlap = false;  ///< tapered with 50% overlap
  int32_t perBatch = 1;  ///< records per batch
};

/// One record of the data file in the stream.
// clang-tidy 14 names the loop variable of the implicit copy of the array members (__i0) here;
// the code declares no such name.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
struct StreamRecord {
  const uint8_t* bytes = nullptr;  ///< the record in its batch's bytes
  ChannelRecord channel[2];
  fields::Line progress;       ///< its progress line in the record pass
  TransformRecord tapered[2];  ///< the prepared record weighted by the window (tapering)
  TransformRecord segment[2];  ///< the overlapped segment that ends with this record's first half (overlap)
};

/// One transform of a batch: its two records (transformed in place) and its terms.
struct Unit {
  float* XR = nullptr;
  float* XI = nullptr;
  int32_t index = 0;  ///< 0-based pair (SPEC1) or record (SPEC2) of the transform pass
  TransformSlot terms;
};

/// The segments of a batch that are not a record's own.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
struct BatchSegments {
  TransformRecord previous;    ///< SPEC1 with overlap: the tapered record before the batch
  TransformRecord closing[2];  ///< overlap, last batch: the segment (n, 1)
};

/// What a batch writes to the scratch files, and what they took.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
struct BatchWrites {
  std::vector<const float*> prepared[2];  ///< what goes to each prepared-record file, in file order
  std::vector<const float*> tapered[2];   ///< what goes to each tapered-record file, in file order
  int32_t taperedBefore = 0;              ///< tapered records of the batches before it
  int32_t took[2] = {0, 0};               ///< records each channel's file took whole in the current writing stage
  int32_t written = 0;                    ///< the records written whole to every prepared-record file
};

/// The transforms of a batch.
struct BatchUnits {
  std::vector<Unit> units;
  int32_t count = 0;
  TransformRecord spare;  ///< SPEC1, an odd record count: the last record again
};

/// A batch of consecutive records and how far the stream took it.
struct Batch {
  int32_t first = 0;  ///< 0-based index of its first record
  int32_t count = 0;  ///< records in the batch: those asked for, then those read whole
  bool cut = false;   ///< the data file ended (or could not be read) before the records asked for
  RecordBytes bytes;  ///< the records as read, one after the other
  std::vector<StreamRecord> records;
  BatchSegments segments;
  BatchWrites writes;
  BatchUnits units;
  bool live = true;        ///< false for a batch read ahead of a stop
  bool complete = false;   ///< the record pass takes every record of the batch (none cut off, all checked)
  int32_t checked = 0;     ///< records that pass the record pass's checks
  bool transform = false;  ///< the batch reaches the transform pass
};

}  // namespace spectrum
