// The data file writer of dataimport.
#include "data_writer.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "common/datafile.h"
#include "output_name.h"
#include "readers/refusal.h"

namespace dataimport {
namespace {

// Encodes frames into fixed-size records and writes them behind a header, to one file or to a
// numbered series when splitting. The add overloads fill record_ inside the current ring buffer,
// writeRecord counts each completed record, and handOff passes filled buffers to the thread
// running writeLoop. handed_, written_ and error_ are shared under mutex_, with changed_
// signalling progress; a failed write in the thread surfaces as a Refusal at a later handOff or
// drain. The calling thread touches the files itself only while no buffer is pending. finish comes
// last, settling the record counts and putting the remaining files in place.
size_t sampleBytes(ValueType type) { return type == ValueType::int16 ? 2 : 4; }

// Used with a count of 0 when a file is opened and with the real count before it is committed. The
// narrowing of `records` relies on perFile_ never exceeding 32767.
datafile::Header headerOf(const RecordLayout& layout, int records) {
  datafile::Header header;
  header.channels = static_cast<int16_t>(layout.channels);
  header.recordSize =
      static_cast<int32_t>(static_cast<size_t>(layout.channels * layout.points) * sampleBytes(layout.type));
  header.NUMREC = static_cast<int16_t>(records);
  header.intervalMicros = layout.intervalMicros;
  return header;
}

}  // namespace

int pointsThatFit(int64_t frames, int channels, int64_t maxRecords) {
  // Doubling from 1 makes the first match the smallest. For 100000000 frames and 32767 records,
  // 2048 points give 48828 records, too many, while 4096 give 24414 and are returned if the
  // channel limit allows them.
  for (int32_t points = 1; points <= datafile::maxPointsPerChannel(channels); points *= 2)
    if (frames / points <= maxRecords) return points;
  return 0;
}

std::string waysToFit(int64_t frames, int channels) {
  int fit = pointsThatFit(frames, channels);
  // The overlap limit is stricter, so this result is either 0 or at least `fit`. With 100000000
  // frames, `fit` can be 4096 while this needs 8192, giving 12207 records.
  int overlapFit = pointsThatFit(frames, channels, kMaxOverlapRecords);
  const std::string splitWay = "--split writes consecutive files (--split --records-per-file " +
                               std::to_string(kMaxOverlapRecords) + " for files that spectrum can overlap)";
  if (fit == 0) return "no --points fits in one file; " + splitWay;
  auto records = [&](int points) { return std::to_string(frames / points); };
  if (overlapFit == fit)
    return "--points " + std::to_string(fit) + " (" + records(fit) + " records) fits one file, overlap included, or " +
           splitWay;
  std::string text = "--points " + std::to_string(fit) + " (" + records(fit) + " records) fits one file";
  if (overlapFit > 0)
    text += ", --points " + std::to_string(overlapFit) + " (" + records(overlapFit) +
            ") one that spectrum can also overlap";
  return text + "; or " + splitWay;
}

// Without split, recordsPerFile is ignored; with it, the value is clamped to 1 to kMaxRecords.
// chunkRecords_ divides by recordBytes_, so recordBytes_ must stay declared before it. Records of
// 4096 bytes go 256 to a buffer, and a record larger than kChunkBytes still gets a buffer of its
// own.
DataWriter::DataWriter(const std::string& output, const RecordLayout& layout, bool split, int64_t recordsPerFile)
    : output_(output),
      layout_(layout),
      split_(split),
      perFile_(split ? std::clamp<int64_t>(recordsPerFile, 1, kMaxRecords) : kMaxRecords),
      recordBytes_(static_cast<size_t>(layout.channels * layout.points) * sampleBytes(layout.type)),
      chunkRecords_(std::max<size_t>(1, kChunkBytes / recordBytes_)) {
  for (auto& buffer : ring_) {
    // A chunk of whole records starts in the file where the first record does, modulo a page.
    buffer = PlacedBuffer<uint8_t>(datafile::kScalarGroupBytes + datafile::kGainGroupBytes);
    buffer.resize(recordBytes_ * chunkRecords_);
  }
  // NOLINTNEXTLINE(cppcoreguidelines-prefer-member-initializer): the buffer exists only once sized above
  record_ = ring_[0].data();
  // Opened before the thread starts: a Refusal thrown here leaves no running thread behind, and
  // the thread finds its first file in place.
  openNextFile();
  thread_ = std::thread([this] { writeLoop(); });
}

DataWriter::~DataWriter() {
  {
    // stop_ changes under the mutex so that the thread cannot miss it between testing its
    // condition and going to sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // The join must finish before the members are destroyed, because the thread still uses the ring
  // and the files.
  thread_.join();
}

void DataWriter::writeLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stop_ || written_ < handed_; });
    // A stop request alone does not end the loop; buffers already handed over are worked off
    // first.
    if (written_ == handed_) return;  // stopped, nothing left
    const uint8_t* bytes = ring_[written_ % kRing].data();
    std::FILE* file = files_[targets_[written_ % kRing]]->file();
    size_t target = targets_[written_ % kRing];
    size_t length = lengths_[written_ % kRing];
    bool failed = !error_.empty();
    // The lock is released during the write so that the next buffer can be filled meanwhile. This
    // buffer cannot be reused yet, because written_ has not advanced.
    lock.unlock();
    int why = 0;
    // After a failure later buffers are skipped but still counted below; otherwise drain and
    // handOff would wait forever.
    if (!failed && std::fwrite(bytes, 1, length, file) != length) why = errno;
    lock.lock();
    if (why != 0 && error_.empty()) error_ = names_[target] + ": write failed: " + std::strerror(why);
    ++written_;
    changed_.notify_all();
  }
}

void DataWriter::flushChunk() {
  if (recordsInChunk_ == 0) return;
  // Set without the lock, which works because the thread does not look at this slot until handOff
  // raises handed_ under the mutex.
  lengths_[handed_ % kRing] = recordsInChunk_ * recordBytes_;
  recordsInChunk_ = 0;
  handOff();
}

void DataWriter::handOff() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!error_.empty()) throw Refusal(error_);
  // The buffer belongs to the last opened file, so its records must be handed off before
  // openNextFile adds another.
  targets_[handed_ % kRing] = files_.size() - 1;
  ++handed_;
  changed_.notify_all();
  // The next buffer is free once the writer is done with its last use.
  changed_.wait(lock, [this] { return handed_ - written_ < kRing; });
  // With 8 buffers, handed_ = 8 leads back to slot 0, and the wait above holds until written_ is
  // at least 1, when that slot is free.
  record_ = ring_[handed_ % kRing].data();
}

// On return the thread is idle, so the caller may write to the files or grow files_ and names_,
// which the thread reads by index.
void DataWriter::drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return written_ == handed_; });
  if (!error_.empty()) throw Refusal(error_);
}

void DataWriter::openNextFile() {
  // The number of files opened so far is the index for the split name, so the series starts at 0.
  // An empty result means the numbers have run out.
  std::string name = split_ ? splitName(output_, static_cast<int>(files_.size())) : output_;
  if (name.empty()) throw Refusal(output_ + ": --split needs more files than the numbers up to 999 of this stem leave");
  auto file = std::make_unique<replacefile::ReplacementFile>();
  if (!file->open(name)) throw Refusal(name + ": cannot be written: " + std::strerror(file->error()));
  // The records go out in chunks of their own: no stream buffer between.
  std::setvbuf(file->file(), nullptr, _IONBF, 0);
  // A header with zero records holds the place until writeFinalHeader overwrites it with the real
  // count.
  if (!datafile::writeHeader(file->file(), headerOf(layout_, 0)))
    throw Refusal(name + ": write failed: " + std::strerror(errno));
  // The three vectors grow together, and only after the header was written, so one index means the
  // same file in each.
  files_.push_back(std::move(file));
  names_.push_back(name);
  records_.push_back(0);
}

// Rewrites the header in place and leaves the file position just behind it, so no records may be
// written to this file afterwards.
void DataWriter::writeFinalHeader(size_t k) {
  std::FILE* file = files_[k]->file();
  if (std::fseek(file, 0, SEEK_SET) != 0 || !datafile::writeHeader(file, headerOf(layout_, records_[k])))
    throw Refusal(names_[k] + ": write failed: " + std::strerror(errno));
}

void DataWriter::commitFullFile() {
  const size_t k = files_.size() - 1;
  writeFinalHeader(k);
  if (!files_[k]->commit()) throw Refusal(names_[k] + ": cannot be written: " + std::strerror(files_[k]->error()));
  // The empty pointer stays in files_, which keeps indexes and split numbering intact. Later loops
  // must start at committed_ to avoid it.
  files_[k].reset();  // its descriptors and its interrupt slot are released
  committed_ = files_.size();
}

std::vector<std::string> DataWriter::committedFiles() const {
  return {names_.begin(), names_.begin() + static_cast<std::ptrdiff_t>(committed_)};
}

void DataWriter::writeRecord() {
  // Counted before the limit test, so a refusal can report the full number of records.
  ++totalRecords_;
  if (tooMany_) return;
  // A new file is opened only when a further record arrives: 200 records at 100 per file make two
  // files, not an empty third.
  if (records_.back() == perFile_) {
    if (!split_) {
      tooMany_ = true;  // go on counting, for the message
      return;
    }
    // The records before this one go to the full file; this one opens the next.
    const uint8_t* filledRecord = record_;
    flushChunk();
    drain();  // files_ grows: no record in flight meanwhile
    // flushChunk moves record_ to another buffer if earlier records were waiting, so the record
    // just filled is carried over. It lay beyond the length handed off and is not written twice.
    // With nothing waiting, record_ has not moved.
    if (record_ != filledRecord) std::memcpy(record_, filledRecord, recordBytes_);
    commitFullFile();
    openNextFile();
  }
  ++records_.back();
  // A full buffer is handed off, which also sets record_ to the next buffer; otherwise record_
  // steps forward within this one.
  if (++recordsInChunk_ == chunkRecords_) {
    flushChunk();
  } else {
    record_ += recordBytes_;
  }
}

void DataWriter::writeRecordsFrom(const uint8_t* bytes, size_t records) {
  // Earlier records must reach the file first, and the thread must be idle before this one writes
  // to the same stream. Call this only with no partly filled record, since the flush can move
  // record_.
  flushChunk();
  drain();  // the records before these are written first
  while (records > 0 && !tooMany_) {
    if (records_.back() == perFile_) {
      if (!split_) {
        tooMany_ = true;  // go on counting, for the message
        break;
      }
      commitFullFile();
      openNextFile();
    }
    // Limits each write to the room left in the file. With 100 records per file and 90 present, 25
    // incoming records go out as 10, then 15 in the next file.
    size_t take = std::min(records, static_cast<size_t>(perFile_ - records_.back()));
    size_t length = take * recordBytes_;
    if (std::fwrite(bytes, 1, length, files_.back()->file()) != length)
      throw Refusal(names_.back() + ": write failed: " + std::strerror(errno));
    bytes += length;
    records -= take;
    records_.back() += static_cast<int>(take);
    totalRecords_ += static_cast<int64_t>(take);
  }
  totalRecords_ += static_cast<int64_t>(records);  // the ones beyond a full file, when refused
}

void DataWriter::add(const double* values, size_t frames) {
  const size_t perRecord = static_cast<size_t>(layout_.channels * layout_.points);
  const size_t count = frames * static_cast<size_t>(layout_.channels);
  totalFrames_ += static_cast<int64_t>(frames);
  size_t k = 0;
  while (k < count) {
    // As many values as the record still takes, encoded in one loop.
    size_t take = std::min(count - k, perRecord - filled_);
    const double* from = values + k;
    if (layout_.type == ValueType::int16) {
      for (size_t j = 0; j < take; ++j) {
        double v = from[j];
        // The negated range test also refuses NaN, for which every comparison is false. 40000
        // fails the range and 12.5 the whole-number test.
        if (!(v >= -32768.0 && v <= 32767.0) || v != std::floor(v))
          throw Refusal(output_ + ": the value " + std::to_string(v) + " is no 16-bit count");
        datafile::putInt16(&record_[(filled_ + j) * 2], static_cast<int16_t>(v));
      }
    } else {
      bool allFinite = true;
      uint8_t* to = &record_[filled_ * 4];
      for (size_t j = 0; j < take; ++j) {
        float f = static_cast<float>(from[j]);
        // Tested after narrowing: 1e39 is finite as a double but becomes infinite in single
        // precision. Collecting the result in a flag leaves the throw until after the loop, before
        // filled_ advances.
        allFinite &= std::fabs(f) <= FLT_MAX;
        if constexpr (datafile::kLittleEndianHost) {
          std::memcpy(to + 4 * j, &f, 4);
        } else {
          datafile::putFloat(to + 4 * j, f);
        }
      }
      if (!allFinite) throw Refusal(output_ + ": a resampled value is beyond single precision");
    }
    filled_ += take;
    k += take;
    if (filled_ == perRecord) {
      filled_ = 0;
      writeRecord();
    }
  }
}

void DataWriter::add(const float* values, size_t frames) {
  const size_t perRecord = static_cast<size_t>(layout_.channels * layout_.points);
  const size_t count = frames * static_cast<size_t>(layout_.channels);
  totalFrames_ += static_cast<int64_t>(frames);
  size_t k = 0;
  if constexpr (datafile::kLittleEndianHost) {
    // Whole records go out from the caller's values themselves, without a copy.
    if (filled_ == 0 && count >= perRecord) {
      // Rounds down to whole records: with 2048 values per record, 5000 values send 4096 directly
      // and leave 904 for the loop below. A partly filled record rules this path out, since its
      // values must go first.
      k = count / perRecord * perRecord;
      writeRecordsFrom(reinterpret_cast<const uint8_t*>(values), count / perRecord);
    }
  }
  while (k < count) {
    size_t take = std::min(count - k, perRecord - filled_);
    // Computed afresh on each pass because writeRecord and the direct path can move record_.
    uint8_t* to = &record_[filled_ * 4];
    if constexpr (datafile::kLittleEndianHost) {
      std::memcpy(to, values + k, take * 4);
    } else {
      for (size_t j = 0; j < take; ++j) datafile::putFloat(to + 4 * j, values[k + j]);
    }
    filled_ += take;
    k += take;
    if (filled_ == perRecord) {
      filled_ = 0;
      writeRecord();
    }
  }
}

void DataWriter::add(const float* const* planes, size_t frames) {
  const size_t channels = static_cast<size_t>(layout_.channels);
  const size_t perRecord = channels * static_cast<size_t>(layout_.points);
  totalFrames_ += static_cast<int64_t>(frames);
  size_t n = 0;
  while (n < frames) {
    // filled_ is a multiple of the channel count, as frames are added whole, so the division is
    // exact. With 2 channels and 6 of 2048 values filled, 1021 frames still fit.
    size_t take = std::min(frames - n, (perRecord - filled_) / channels);
    uint8_t* to = &record_[filled_ * 4];
    bool allFinite = true;
    for (size_t c = 0; c < channels; ++c) {
      const float* from = planes[c] + n;
      for (size_t j = 0; j < take; ++j) {
        allFinite &= std::fabs(from[j]) <= FLT_MAX;
        if constexpr (datafile::kLittleEndianHost) {
          // Interleaves the planes: with 2 channels, frame 3 of channel 1 becomes value 7, at byte
          // 28.
          std::memcpy(to + 4 * (j * channels + c), from + j, 4);
        } else {
          datafile::putFloat(to + 4 * (j * channels + c), from[j]);
        }
      }
    }
    if (!allFinite) throw Refusal(output_ + ": a resampled value is beyond single precision");
    filled_ += take * channels;
    n += take;
    if (filled_ == perRecord) {
      filled_ = 0;
      writeRecord();
    }
  }
}

WriteResult DataWriter::finish() {
  WriteResult result;
  result.records = totalRecords_;
  // The incomplete last record is dropped, not padded: 2500 frames at 1024 points give 2 records
  // and 452 dropped frames.
  result.droppedFrames = static_cast<int64_t>(filled_) / layout_.channels;
  if (totalRecords_ == 0)
    throw Refusal(output_ + ": fewer than one record: " + std::to_string(totalFrames_) +
                  " samples per channel, and a record holds " + std::to_string(layout_.points));
  if (tooMany_)
    throw Refusal(output_ + ": " + std::to_string(totalRecords_) + " records of " + std::to_string(layout_.points) +
                  " points are more than the " + std::to_string(kMaxRecords) + " a data file holds (" +
                  std::to_string(kMaxOverlapRecords) + " for spectrum's overlap); " +
                  waysToFit(totalFrames_, layout_.channels));
  flushChunk();
  drain();
  // All remaining headers are written before the first rename below, so a header failure leaves
  // these files off their names. Full files of a split were committed earlier and are skipped.
  for (size_t k = committed_; k < files_.size(); ++k) writeFinalHeader(k);
  for (size_t k = committed_; k < files_.size(); ++k) {
    if (!files_[k]->commit()) throw Refusal(names_[k] + ": cannot be written: " + std::strerror(files_[k]->error()));
    files_[k].reset();
  }
  committed_ = files_.size();
  result.files = names_;
  result.recordsPerFile = records_;
  return result;
}

}  // namespace dataimport
