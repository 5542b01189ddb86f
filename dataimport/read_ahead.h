// The reading stage on a thread of its own: blocks are read and checked a few
// ahead of the stages that resample and encode them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/datafile.h"
#include "placed_buffer.h"

namespace dataimport {

/// One block of frames on its way: as read, then as checked.
struct Block {
  std::vector<double> raw;       ///< the values as the source yields them (the plan's picking.width per frame)
  std::vector<float> rawFloats;  ///< the same, from a source of single-precision values
  std::vector<double> values;    ///< the picked channels, scaled (channel after channel when resampled)
  /// the same, when stored as they are; placed in memory as the records lie in the data file's pages
  PlacedBuffer<float> floats{datafile::kScalarGroupBytes + datafile::kGainGroupBytes};
  size_t frames = 0;
  double progress = 0;  ///< the part of the input read up to this block's end, 0 to 1
};

class ReadAhead {
 public:
  /// Fills one block; false at the end of the input.
  using Producer = std::function<bool(Block&)>;
  /// Starts calling produce on a thread of its own, at most `depth` blocks ahead.
  explicit ReadAhead(Producer produce, size_t depth = 4);
  /// Stops the thread (after the block it is filling) and joins it.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  /// The next block in order, valid until the next call; null at the end.
  /// Rethrows what produce threw, once the blocks before it are taken.
  Block* next();

 private:
  void run();

  Producer produce_;
  std::vector<Block> ring_;
  size_t produced_ = 0;  ///< blocks filled
  size_t taken_ = 0;     ///< blocks handed out by next(), the last one still in use
  bool ended_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace dataimport
