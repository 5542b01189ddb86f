// The .mat reader.
#include "mat_source.h"

#include <matio.h>

#include <cstring>
#include <limits>

namespace dataimport {
namespace {

// Serves one numeric MATLAB variable as interleaved frames of doubles. openMatSource() opens the
// file, reads the optional rate variable, checks the sample variable from its header alone and
// hands both matio handles to a MatSource. Each read() then takes the next rows in parts through
// readPart(), or falls back for good to readWhole() and serves from memory. MATLAB stores column
// after column, so both ways rearrange the values into frames. The class switches must agree on
// which matio classes count as numeric.
bool numericClass(matio_classes c) {
  switch (c) {
    case MAT_C_DOUBLE:
    case MAT_C_SINGLE:
    case MAT_C_INT8:
    case MAT_C_UINT8:
    case MAT_C_INT16:
    case MAT_C_UINT16:
    case MAT_C_INT32:
    case MAT_C_UINT32:
    case MAT_C_INT64:
    case MAT_C_UINT64: return true;
    default: return false;
  }
}

const char* className(matio_classes c) {
  switch (c) {
    case MAT_C_DOUBLE: return "double";
    case MAT_C_SINGLE: return "single";
    case MAT_C_INT8: return "int8";
    case MAT_C_UINT8: return "uint8";
    case MAT_C_INT16: return "int16";
    case MAT_C_UINT16: return "uint16";
    case MAT_C_INT32: return "int32";
    case MAT_C_UINT32: return "uint32";
    case MAT_C_INT64: return "int64";
    case MAT_C_UINT64: return "uint64";
    case MAT_C_CHAR: return "char";
    case MAT_C_CELL: return "cell";
    case MAT_C_STRUCT: return "struct";
    case MAT_C_SPARSE: return "sparse";
    default: return "non-numeric";
  }
}

template <typename T>
void widen(const void* data, size_t count, double* out) {
  const T* in = static_cast<const T*>(data);
  for (size_t k = 0; k < count; ++k) out[k] = static_cast<double>(in[k]);
}

/// count values of a matio class, as doubles.
void toDoubles(matio_classes c, const void* data, size_t count, double* out) {
  switch (c) {
    case MAT_C_DOUBLE: widen<double>(data, count, out); break;
    case MAT_C_SINGLE: widen<float>(data, count, out); break;
    case MAT_C_INT8: widen<int8_t>(data, count, out); break;
    case MAT_C_UINT8: widen<uint8_t>(data, count, out); break;
    case MAT_C_INT16: widen<int16_t>(data, count, out); break;
    case MAT_C_UINT16: widen<uint16_t>(data, count, out); break;
    case MAT_C_INT32: widen<int32_t>(data, count, out); break;
    case MAT_C_UINT32: widen<uint32_t>(data, count, out); break;
    // 64-bit integers beyond 2^53 are rounded to the nearest double here.
    case MAT_C_INT64: widen<int64_t>(data, count, out); break;
    case MAT_C_UINT64: widen<uint64_t>(data, count, out); break;
    // Leaves out untouched, so callers must let only classes accepted by numericClass() through,
    // as checkVariable() and rateVariable() do.
    default: break;
  }
}

// Bytes per stored value, used to size the buffer matio writes into; a size too small for a class
// would let it write past the end. The default serves int8 and uint8.
size_t classSize(matio_classes c) {
  switch (c) {
    case MAT_C_DOUBLE:
    case MAT_C_INT64:
    case MAT_C_UINT64: return 8;
    case MAT_C_SINGLE:
    case MAT_C_INT32:
    case MAT_C_UINT32: return 4;
    case MAT_C_INT16:
    case MAT_C_UINT16: return 2;
    default: return 1;
  }
}

/// A variable checked to be real, numeric and 1-D or 2-D; throws Refusal otherwise.
void checkVariable(const matvar_t* var, const std::string& name) {
  if (var->isComplex) throw Refusal("the variable '" + name + "' is complex");
  // Tested before numericClass(), which turns sparse down as well but with a less exact message.
  if (var->class_type == MAT_C_SPARSE) throw Refusal("the variable '" + name + "' is sparse");
  if (!numericClass(var->class_type))
    throw Refusal("the variable '" + name + "' is not numeric (" + className(var->class_type) + ")");
  if (var->rank > 2) throw Refusal("the variable '" + name + "' has " + std::to_string(var->rank) + " dimensions");
}

// Owns the file and the variable once its constructor has completed, and releases both in the
// destructor, the variable first. If the constructor throws, the destructor does not run and
// openMatSource() releases them.
class MatSource : public SampleSource {
 public:
  MatSource(mat_t* mat, matvar_t* var, const std::string& name) : mat_(mat), var_(var) {
    size_t rows = var->dims[0];
    size_t cols = var->rank > 1 ? var->dims[1] : 1;
    // A row vector holds one channel along its columns.
    transposed_ = rows == 1 && cols > 1;
    // A 1x1000 variable becomes 1000 frames of one channel; 1000x2 stays 1000 frames of two. A 1x1
    // variable is one frame of one channel either way.
    rows_ = transposed_ ? cols : rows;
    cols_ = transposed_ ? 1 : cols;
    if (cols_ == 0) throw Refusal("no samples: the variable '" + name + "' has 0 columns");
    if (cols_ > 65536) throw Refusal("the variable '" + name + "' has " + std::to_string(cols_) + " channels");
    info_.format = std::string("MATLAB .mat (") + versionName() + "), variable '" + name + "' " +
                   className(var->class_type) + " " + std::to_string(rows) + "x" + std::to_string(cols);
    info_.channels = static_cast<int>(cols_);
    info_.frames = static_cast<int64_t>(rows_);
    matio_classes c = var->class_type;
    // uint16 is left out because its values reach 65535, beyond the 32767 of int16.
    info_.smallIntegers = c == MAT_C_INT8 || c == MAT_C_UINT8 || c == MAT_C_INT16;
  }
  ~MatSource() override {
    Mat_VarFree(var_);
    Mat_Close(mat_);
  }
  MatSource(const MatSource&) = delete;
  MatSource& operator=(const MatSource&) = delete;

  size_t read(std::vector<double>& out, size_t maxFrames) override {
    // next_ never passes rows_, so the difference cannot wrap; at the end it is 0 and read()
    // returns 0.
    size_t frames = std::min(maxFrames, rows_ - next_);
    out.resize(frames * cols_);
    if (frames == 0) return 0;
    // A compressed variable would be inflated from its start for every part.
    if (!whole_ && (var_->compression == MAT_COMPRESSION_ZLIB || !readPart(out, frames))) readWhole();
    // Tested anew because readWhole() may just have set it; values left in out by a partial read
    // that failed are overwritten. With 1000 rows and next_ at 200, frame 5 of channel 1 comes
    // from index 1 * 1000 + 200 + 5 = 1205.
    if (whole_) {
      for (size_t n = 0; n < frames; ++n)
        for (size_t c = 0; c < cols_; ++c) out[n * cols_ + c] = all_[c * rows_ + next_ + n];
    }
    next_ += frames;
    return frames;
  }

  // A variable with 0 rows reports 0 instead of dividing by zero.
  double progress() const override { return rows_ > 0 ? static_cast<double>(next_) / static_cast<double>(rows_) : 0.0; }

  void setRate(double rate) { info_.rate = rate; }

  std::string readingNote() const override {
    return whole_ ? "the variable was read whole (matio cannot read it in parts)" : "the variable was read in parts";
  }

 private:
  const char* versionName() const {
    switch (Mat_GetVersion(mat_)) {
      case MAT_FT_MAT73: return "version 7.3";
      case MAT_FT_MAT5: return "version 5";
      case MAT_FT_MAT4: return "version 4";
      default: return "unknown version";
    }
  }

  /// Reads frames rows from next_ on; false when matio cannot read parts. The reads are
  /// linear (column-major indices): matio's two-dimensional reads ignore the column offset
  /// whenever a read spans the variable's whole first dimension.
  bool readPart(std::vector<double>& out, size_t frames) {
    const size_t size = classSize(var_->class_type);
    if (transposed_) {  // channels × samples: the frames' values lie together, channels interleaved
      buffer_.resize(frames * cols_ * size);
      // A failed read returns false, and read() then tries the whole variable before anything is
      // refused.
      if (!readLinear(next_ * cols_, frames * cols_)) return false;
      toDoubles(var_->class_type, buffer_.data(), frames * cols_, out.data());
      return true;
    }
    buffer_.resize(frames * size);
    column_.resize(frames);
    for (size_t c = 0; c < cols_; ++c) {  // samples × channels: a run of each column
      // Column c starts at c * rows_ in the file's order, so each column's part needs a read of
      // its own; the loop below spreads it over the frames.
      if (!readLinear(c * rows_ + next_, frames)) return false;
      toDoubles(var_->class_type, buffer_.data(), frames, column_.data());
      for (size_t n = 0; n < frames; ++n) out[n * cols_ + c] = column_[n];
    }
    return true;
  }

  /// Reads count values from the column-major index start into buffer_; false when matio
  /// cannot (or the indices do not fit its int arguments).
  bool readLinear(size_t start, size_t count) {
    constexpr size_t kIntMax = static_cast<size_t>(std::numeric_limits<int>::max());
    // The limit is on the values' indices, not on bytes: past 2147483647 the casts to int below
    // would not hold the position, and the variable is read whole instead.
    if (start + count > kIntMax) return false;
    return Mat_VarReadDataLinear(mat_, var_, buffer_.data(), static_cast<int>(start), 1, static_cast<int>(count)) == 0;
  }

  void readWhole() {
    // var_ still supplies the name here, so it is freed only after the new variable has arrived.
    // If the read fails, var_ stays valid for the destructor.
    matvar_t* full = Mat_VarRead(mat_, var_->name);
    if (!full || !full->data) {
      if (full) Mat_VarFree(full);
      throw Refusal("the variable's data cannot be read: the file is corrupt");
    }
    Mat_VarFree(var_);
    var_ = full;
    all_.resize(rows_ * cols_);
    toDoubles(var_->class_type, var_->data, rows_ * cols_, all_.data());
    // Stays set for the rest of the source's life: later reads go straight to all_, and
    // readingNote() reports it.
    whole_ = true;
  }

  mat_t* mat_;
  matvar_t* var_;
  size_t rows_ = 0;
  size_t cols_ = 1;
  // The next frame to deliver, counted in rows_ for both orientations.
  size_t next_ = 0;
  bool transposed_ = false;
  bool whole_ = false;
  std::vector<uint8_t> buffer_;
  std::vector<double> column_;
  // The whole variable as doubles in the file's column-major order, filled only by readWhole().
  std::vector<double> all_;
};

/// The rate held in a numeric scalar variable.
double rateVariable(mat_t* mat, const std::string& name) {
  matvar_t* var = Mat_VarRead(mat, name.c_str());
  if (!var) throw Refusal("there is no variable '" + name + "' for the rate");
  double rate = 0;
  bool ok = !var->isComplex && numericClass(var->class_type) && var->data && Mat_VarGetNumberOfFields(var) == 0;
  size_t count = 1;
  // The product of the dimensions must be 1: a 1x1 variable passes, while a 1x3 or an empty one is
  // refused below.
  for (int k = 0; k < var->rank; ++k) count *= var->dims[k];
  // Converted before the variable is freed, as the data go with it. The free in turn comes before
  // the throw, so that a refusal leaks nothing.
  if (ok && count == 1) toDoubles(var->class_type, var->data, 1, &rate);
  Mat_VarFree(var);
  if (!ok || count != 1) throw Refusal("the rate variable '" + name + "' is not one real number");
  return rate;
}

}  // namespace

// Until the MatSource exists, each failure must release by hand what has been opened so far;
// afterwards the source does it. Without a rate variable the rate stays 0, which chooseRate()
// takes as none given.
std::unique_ptr<SampleSource> openMatSource(const ImportOptions& options) {
  if (!options.matVar) throw Refusal("--var NAME is required: it names the variable of samples");
  mat_t* mat = Mat_Open(options.input.c_str(), MAT_ACC_RDONLY);
  if (!mat) throw Refusal("cannot be read as a MATLAB .mat file");
  double rate = 0;
  try {
    if (options.rateVar) rate = rateVariable(mat, *options.rateVar);
  } catch (...) {
    Mat_Close(mat);
    throw;
  }
  // Reads the description without the data, so an unsuitable variable is refused before its
  // samples are loaded.
  matvar_t* var = Mat_VarReadInfo(mat, options.matVar->c_str());
  if (!var) {
    Mat_Close(mat);
    throw Refusal("there is no variable '" + *options.matVar + "'");
  }
  std::unique_ptr<MatSource> source;
  try {
    checkVariable(var, *options.matVar);
    source = std::make_unique<MatSource>(mat, var, *options.matVar);
  } catch (...) {
    // Covers checkVariable() and a throwing MatSource constructor alike; in both cases no object
    // has taken over the handles.
    Mat_VarFree(var);
    Mat_Close(mat);
    throw;
  }
  source->setRate(rate);
  return source;
}

}  // namespace dataimport
