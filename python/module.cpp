// specsuite._core: specan's analysis of NumPy arrays, the suite's data
// files and listings, for the Python package around it (specsuite/).
//
// The analysis is specan's own: its checks of the options (settings.h), its
// filter design, its stream (stream.h: the filter across the series, the
// segments, the detrending and the estimator in fixed chunks on oneTBB's
// threads) and its estimate (analysis.h). Only the source differs: the
// samples are read from the arrays where they lie (array_source.h). The GIL
// is released while the stream runs.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/complex.h>
#include <pybind11/stl.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "array_source.h"
#include "common/datafile.h"
#include "common/file_handle.h"
#include "engine/continuous_filter.h"
#include "engine/segmenter.h"
#include "specan/analysis.h"
#include "specan/dat_source.h"
#include "specan/frf_run.h"
#include "specan/frf_stream.h"
#include "specan/inputs.h"
#include "specan/option_names.h"
#include "specan/options.h"
#include "specan/run.h"
#include "specan/settings.h"
#include "specan/spectrogram_arrays.h"
#include "specan/spectrogram_options.h"
#include "specan/stream.h"
#include "specplot/listing.h"

namespace py = pybind11;

namespace specsuite {
namespace {

namespace engine = spectrum::engine;
using readers::Refusal;
using specan::SpecanOptions;
using specan::threadCount;

/// A vector handed to NumPy without a copy: the array owns it.
py::array_t<double> arrayOf(std::vector<double>&& values) {
  // The vector moves to the heap so that its buffer outlives this call. The capsule is the array's
  // base object: its deleter frees the vector when the last NumPy reference goes.
  auto* owned = new std::vector<double>(std::move(values));
  py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<double>*>(p); });
  return py::array_t<double>(static_cast<py::ssize_t>(owned->size()), owned->data(), owner);
}

/// Rows of `width` values, handed to NumPy as a 2-D array without a copy.
py::array_t<double> rowsOf(std::vector<double>&& values, size_t width) {
  auto* owned = new std::vector<double>(std::move(values));
  py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<double>*>(p); });
  const auto columns = static_cast<py::ssize_t>(width);
  // A width of zero gives zero rows instead of a division by zero. Otherwise the size should be a
  // multiple of the width, as a remainder would be left out of the array.
  const py::ssize_t rows = width ? static_cast<py::ssize_t>(owned->size()) / columns : 0;
  // Row-major strides in bytes: with 513 columns of doubles, rows lie 4104 bytes apart and
  // neighbours in a row 8.
  return py::array_t<double>({rows, columns}, {columns * py::ssize_t(sizeof(double)), py::ssize_t(sizeof(double))},
                             owned->data(), owner);
}

/// Gxy = co + i quad as one complex array.
py::array_t<std::complex<double>> complexOf(const std::vector<double>& re, const std::vector<double>& im) {
  // This one does copy, because the two parts lie in separate vectors and NumPy wants them side by
  // side. im must be at least as long as re.
  py::array_t<std::complex<double>> out(static_cast<py::ssize_t>(re.size()));
  std::complex<double>* to = out.mutable_data();
  for (size_t k = 0; k < re.size(); ++k) to[k] = {re[k], im[k]};
  return out;
}

// Looks a text up among an option's names, matching it exactly, and refuses an unknown one with
// the list of choices.
template <class T>
T named(const std::string& option, const std::string& value, const std::map<std::string, T>& choices) {
  const auto found = choices.find(value);
  if (found != choices.end()) return found->second;
  std::string names;
  size_t k = 0;
  // The map yields its names in sorted order. k counts the names already begun, so the last one is
  // led by " or " and those between by a comma: three names read "a, b or c", two read "a or b".
  for (const auto& [name, kind] : choices) names += (k++ ? (k == choices.size() ? " or " : ", ") : "") + name;
  throw Refusal("--" + option + " '" + value + "' must be " + names);
}

/// The options of a call, as specan's command line would hold them.
SpecanOptions optionsOf(const std::string& type, long long segment, int overlap, const std::string& window,
                        const std::string& detrend, const std::optional<std::string>& filterText,
                        const std::string& average, std::optional<double> confidence, const std::string& tail,
                        std::optional<int> threads) {
  using specan::Averaging, specan::DetrendName, specan::SpectrumKind, specan::TailName, specan::WindowName;
  // Names are resolved here, so an unknown one is refused before the arrays are examined. The
  // numbers and the filter text go in as given; the callers pass the result to
  // specan::checkOptions before they use it.
  SpecanOptions o;
  o.type = named<SpectrumKind>("type", type, specan::spectrumKindNames());
  o.segment = segment;
  o.overlap = overlap;
  o.window = named<WindowName>("window", window, specan::windowNames());
  o.detrend = named<DetrendName>("detrend", detrend, specan::detrendNames());
  o.filter = filterText;
  o.average = named<Averaging>("average", average, specan::averagingNames());
  o.confidence = confidence;
  o.tail = named<TailName>("tail", tail, specan::tailNames());
  o.threads = threads;
  o.inputs = {"array"};
  return o;
}

/// One array argument as the channels it holds: 1-D one, 2-D one per index off `axis`.
struct ArrayInput {
  std::string name;
  // Holds a reference to the NumPy array. The channel views are bare pointers into its memory, so
  // this object must live as long as they are read.
  py::array array;
  ArrayLayout layout;
  std::vector<ChannelView> channels;
};

// Describes an array's memory without copying samples. For shape (3, 1000) and axis -1 it gives 3
// channels of 1000 frames; with axis 0 the same array is 1000 channels of 3 frames.
ArrayInput arrayInput(const std::string& name, const py::array& a, int axis, double rate) {
  ArrayInput in;
  in.name = name;
  in.array = a;
  const py::dtype dt = a.dtype();
  // Kind 'f' also covers half and extended precision, so the item size is tested too: ArraySource
  // reads 4-byte or 8-byte values and nothing else.
  if (dt.kind() != 'f' || (dt.itemsize() != 4 && dt.itemsize() != 8))
    throw py::type_error(name + " must hold float32 or float64 samples, not " + std::string(py::str(py::object(dt))));
  if (a.ndim() != 1 && a.ndim() != 2)
    throw py::value_error(name + " must be a 1-D or 2-D array, not " + std::to_string(a.ndim()) + "-D");
  // A 1-D array ignores axis. For 2-D a negative axis counts from the end: -1 becomes 1 and -2
  // becomes 0, while -3 becomes -1 and is refused below.
  const int samplesAxis = a.ndim() == 1 ? 0 : axis < 0 ? axis + 2 : axis;
  if (a.ndim() == 2 && (samplesAxis < 0 || samplesAxis > 1))
    throw py::value_error("axis " + std::to_string(axis) + " is out of range for the 2-D " + name);
  const char order = dt.byteorder();
  in.layout.singlePrecision = dt.itemsize() == 4;
  // NumPy reports '=' for the host's own order, which matches neither character and so means no
  // swap. On a little-endian host '>' asks for the swap, on a big-endian one '<' does.
  in.layout.swapBytes = order == (datafile::kLittleEndianHost ? '>' : '<');
  in.layout.frames = static_cast<size_t>(a.shape(samplesAxis));
  in.layout.rate = rate;
  in.layout.name = name;
  const char* base = static_cast<const char*>(a.data());
  // The axis that does not hold the samples counts the channels.
  const size_t count = a.ndim() == 1 ? 1 : static_cast<size_t>(a.shape(1 - samplesAxis));
  for (size_t c = 0; c < count; ++c) {
    ChannelView v;
    v.stride = a.strides(samplesAxis);
    // Both strides come from NumPy, so transposed, sliced and reversed arrays work without a copy.
    // For a C-ordered float64 array of shape (3, 1000) and axis 1, the sample stride is 8 bytes
    // and channel 2 starts 16000 bytes in.
    v.first = base + (a.ndim() == 1 ? 0 : static_cast<py::ssize_t>(c) * a.strides(1 - samplesAxis));
    v.twoDimensional = a.ndim() == 2;
    // Puts the channel's index on its side of the sample's: channel 2 gives before = "2, " when
    // the samples run along axis 1, and after = ", 2" when they run along axis 0.
    // ArraySource::where joins the pieces.
    if (v.twoDimensional)
      (samplesAxis == 1 ? v.before : v.after) = samplesAxis == 1 ? std::to_string(c) + ", " : ", " + std::to_string(c);
    in.channels.push_back(v);
  }
  // Shape (0, 1000) along axis 1 ends here. Later code relies on at least one channel, for
  // instance where it takes channels.front().
  if (count == 0) throw py::value_error(name + " holds no channel: its 2-D shape has no index off the axis");
  return in;
}

/// The figures every result shares.
void putFigures(py::dict& d, const specan::WindowFigures& w, const engine::SegmenterTotals& totals) {
  d["enbw_bins"] = w.enbwBins;
  d["enbw_hz"] = w.enbwHz;
  d["scalloping_loss_db"] = w.scallopingDb;
  d["samples"] = totals.samples;
  d["samples_dropped"] = totals.dropped;
  d["padding"] = totals.padding;
}

/// The rate of a call refused as specan refuses its --rate.
void checkRate(double fs) {
  // Written as a negated comparison so that NaN is refused too; infinity passes that test and
  // needs the second one.
  if (!(fs > 0) || !std::isfinite(fs)) throw Refusal("--rate must be a number of Hz above zero");
}

/// Refused when x holds fewer samples than a segment.
void checkSegmentFits(size_t frames, long long segment) {
  // A recording exactly one segment long passes. The comparison is unsigned, so a negative segment
  // would turn into a huge length and be refused as too long.
  if (frames < static_cast<size_t>(segment))
    throw Refusal("x: --segment " + std::to_string(segment) + " is longer than the recording of " +
                  std::to_string(frames) + " samples: give a shorter --segment or a coarser --resolution");
}

/// Refused when x and y hold samples of different dtypes (or byte orders).
void checkSameDtype(const ArrayInput& x, const ArrayInput& y) {
  // One ArraySource reads both arrays with the layout of x. If the item size or byte order of y
  // differed, its bytes would be decoded as the wrong numbers.
  if (x.layout.singlePrecision != y.layout.singlePrecision || x.layout.swapBytes != y.layout.swapBytes)
    throw py::type_error(
        "x and y must hold samples of the same dtype: " + std::string(py::str(py::object(x.array.dtype()))) + " and " +
        std::string(py::str(py::object(y.array.dtype()))));
}

/// What one estimate gives Python: its arrays and figures.
py::dict resultDict(specan::AnalysisResult&& r, const engine::SegmenterTotals& totals, size_t channels) {
  // Uses up the result: the vectors are moved into NumPy arrays, so r must not be read for them
  // afterwards. channels says how many entries of the per-channel arrays are filled.
  engine::WelchResult& e = r.estimate;
  py::dict d;
  d["f"] = arrayOf(std::move(e.frequency));
  py::list spectrum, error, lower, upper, mean, rms;
  for (size_t c = 0; c < channels; ++c) {
    spectrum.append(arrayOf(std::move(e.spectrum[c])));
    if (r.randomErrors) error.append(arrayOf(std::move(e.spectrumError[c])));
    // Empty bounds add nothing to either list, so the lower and upper lists keep the same length.
    if (!e.spectrumBounds[c].lower.empty()) {
      lower.append(arrayOf(std::move(e.spectrumBounds[c].lower)));
      upper.append(arrayOf(std::move(e.spectrumBounds[c].upper)));
    }
    mean.append(e.channel[c].mean);
    rms.append(e.channel[c].rms);
  }
  // These lists are stored even when empty, so Python finds the keys in each result; the
  // two-channel keys below exist only when there is a cross estimate.
  d["spectrum"] = spectrum;
  d["spectrum_error"] = error;
  d["spectrum_lower"] = lower;
  d["spectrum_upper"] = upper;
  d["mean"] = mean;
  d["rms"] = rms;
  // The magnitude stands for the whole cross estimate. It has to be tested before the move below,
  // which empties it.
  if (!e.magnitude.empty()) {
    d["magnitude"] = arrayOf(std::move(e.magnitude));
    d["phase"] = arrayOf(std::move(e.phase));
    d["adjusted_phase"] = arrayOf(std::move(e.adjustedPhase));
    d["coherence"] = arrayOf(std::move(e.coherence));
    d["rxy0"] = e.rxy0;
    // None where the estimate gives no stop bin. Both branches are wrapped in py::object because
    // the conditional operator needs one common type.
    d["phase_stop_bin"] = e.phaseStopBin ? py::object(py::int_(*e.phaseStopBin)) : py::object(py::none());
    if (r.randomErrors) {
      d["magnitude_error"] = arrayOf(std::move(e.magnitudeError));
      d["phase_error"] = arrayOf(std::move(e.phaseError));
      d["coherence_error"] = arrayOf(std::move(e.coherenceError));
    }
    // One test decides for all six keys: the magnitude's bounds speak for those of phase and
    // coherence as well.
    if (!e.magnitudeBounds.lower.empty()) {
      d["magnitude_lower"] = arrayOf(std::move(e.magnitudeBounds.lower));
      d["magnitude_upper"] = arrayOf(std::move(e.magnitudeBounds.upper));
      d["phase_lower"] = arrayOf(std::move(e.phaseBounds.lower));
      d["phase_upper"] = arrayOf(std::move(e.phaseBounds.upper));
      d["coherence_lower"] = arrayOf(std::move(e.coherenceBounds.lower));
      d["coherence_upper"] = arrayOf(std::move(e.coherenceBounds.upper));
    }
  }
  d["segments"] = e.segments;
  d["df"] = e.df;
  d["nu"] = r.nu;
  d["random_errors"] = r.randomErrors;
  putFigures(d, r.window, totals);
  return d;
}

/// The stream's settings of specan's options, as specan streams its inputs.
specan::StreamSettings streamSettingsOf(const SpecanOptions& o, int threads) {
  // The segment is an optional that must be set by now, as optionsOf does. The step between
  // segments follows from it and the overlap.
  const auto segment = static_cast<size_t>(*o.segment);
  return specan::streamSettings(o, segment, engine::segmentStep(segment, o.overlap), threads);
}

/// The estimate of one group of channels (one or two) of the inputs, specan's way.
py::dict estimate(const SpecanOptions& o, double rate, const std::vector<const ArrayInput*>& inputs,
                  const std::vector<size_t>& picks, const filter::Design& design, int threads) {
  // Collects the group's views, streams them through one source into an accumulator, and turns the
  // outcome into a dict once the GIL is held again.
  std::vector<ChannelView> views;
  for (size_t k = 0; k < picks.size(); ++k) {
    // With one input, picks are channel indices within it: {2, 3} takes channels 2 and 3 of x.
    // With two inputs, the k-th pick takes channel 0 of the k-th input, whatever its value.
    views.push_back(inputs[inputs.size() == 1 ? 0 : k]->channels[inputs.size() == 1 ? picks[k] : 0]);
    // Names the array in messages about a sample, since an index alone would not tell x from y.
    if (inputs.size() > 1) views.back().of = " of " + inputs[k]->name;
  }
  const ArrayInput& lead = *inputs.front();
  // The first input's layout serves for all views, so frame count, item size and byte order must
  // agree; analyse checks that before it passes two arrays.
  ArraySource source(lead.layout, views);
  std::vector<int> sourcePicks;
  // The source holds just this group's views, so its channels are numbered from 0 again: picks {2,
  // 3} of the array become {0, 1} here.
  for (size_t k = 0; k < views.size(); ++k) sourcePicks.push_back(static_cast<int>(k));
  const specan::StreamSettings s = streamSettingsOf(o, threads);
  const specan::AnalysisSettings a = specan::analysisSettings(o, rate, s.segment, s.step, views.size());
  const std::string name = inputs.size() == 1 ? lead.name : inputs[0]->name + ", " + inputs[1]->name;
  const specan::StreamInput input{name, &source, sourcePicks, design};
  // Declared outside the block and filled inside it, so that the result survives the accumulator
  // and is converted with the GIL held.
  std::optional<specan::AnalysisResult> result;
  specan::StreamTotals totals;
  {
    // Until this block ends no Python object may be created, copied or destroyed. The destructor
    // takes the GIL back, also when an exception leaves the block, so a refusal reaches Python in
    // order.
    py::gil_scoped_release released;
    engine::WelchAccumulator accumulator(specan::welchSetup(a));
    // The accumulator has to be filled by the stream before analysisResult reads it.
    totals = specan::streamSeries(s, input, accumulator);
    result = specan::analysisResult(accumulator, o.window);
  }
  return resultDict(std::move(*result), totals.segments, views.size());
}

/// The settings every table of specan tells, for the result's attributes.
py::dict settingsOf(const SpecanOptions& o, double rate, const specan::FilterRequest& f, const filter::Design& d,
                    int threads) {
  py::dict s;
  s["fs"] = rate;
  s["type"] = specan::nameOf(o.type);
  s["segment"] = *o.segment;
  s["overlap"] = o.overlap;
  s["step"] = engine::segmentStep(static_cast<size_t>(*o.segment), o.overlap);
  s["window"] = specan::nameOf(o.window);
  s["detrend"] = specan::nameOf(o.detrend);
  s["filter"] = o.filter ? py::object(py::str(*o.filter)) : py::object(py::none());
  // These two keys are left out when no filter was asked for; "filter" itself is then None.
  if (f.kind != filter::Kind::none) {
    s["filter_sections"] = f.sections;
    s["filter_settles_in"] = engine::settlingEstimate(d).samples;
  }
  s["tail"] = specan::nameOf(o.tail);
  s["average"] = specan::nameOf(o.average);
  s["confidence"] = o.confidence ? py::object(py::float_(*o.confidence)) : py::object(py::none());
  s["threads"] = threads;
  return s;
}

/// psd, amplitude or cross of arrays: the checks of specan's run, then each
/// group of channels (two at a time for psd and amplitude) as specan would
/// stream it.
py::dict analyse(const std::string& type, const py::array& x, const py::object& y, double fs, int axis,
                 long long segment, int overlap, const std::string& window, const std::string& detrend,
                 const std::optional<std::string>& filterText, const std::string& average,
                 std::optional<double> confidence, const std::string& tail, std::optional<int> threads) {
  const SpecanOptions o =
      optionsOf(type, segment, overlap, window, detrend, filterText, average, confidence, tail, threads);
  // The order matters: options and rate are checked before they are used, the arrays are described
  // next, and the stream runs last, so a bad call is refused before any spectrum is computed.
  specan::checkOptions(o);
  checkRate(fs);
  const specan::FilterRequest f = specan::filterRequest(o.filter);
  std::vector<ArrayInput> arrays;
  arrays.push_back(arrayInput("x", x, axis, fs));
  const bool cross = o.type == specan::SpectrumKind::cross;
  if (cross) {
    // y is converted for a cross spectrum only, so the other types accept None for it.
    arrays.push_back(arrayInput("y", y.cast<py::array>(), axis, fs));
    for (const ArrayInput& a : arrays)
      if (a.channels.size() != 1)
        throw Refusal("--type cross needs two channels: " + a.name + " must hold one, and it holds " +
                      std::to_string(a.channels.size()));
    // The source has a single frame count, taken from x. With a shorter y it would read beyond the
    // end of that array.
    if (arrays[0].layout.frames != arrays[1].layout.frames)
      throw Refusal("--type cross needs two channels of the same length: x holds " +
                    std::to_string(arrays[0].layout.frames) + " samples and y " +
                    std::to_string(arrays[1].layout.frames));
    checkSameDtype(arrays[0], arrays[1]);
  }
  const size_t frames = arrays[0].layout.frames;
  checkSegmentFits(frames, segment);
  // The design depends on the rate, so checkRate has to come first. One design and one thread
  // count then serve every group.
  const filter::Design design = specan::designFilter(f, fs);
  const int count = threadCount(o);

  py::dict out;
  out["settings"] = settingsOf(o, fs, f, design, count);
  py::list groups;
  if (cross) {
    groups.append(estimate(o, fs, {&arrays[0], &arrays[1]}, {0, 1}, design, count));
  } else {
    const size_t channels = arrays[0].channels.size();
    // Five channels give the groups {0, 1}, {2, 3} and {4}. Each group has its own source,
    // starting again at frame 0.
    for (size_t c = 0; c < channels; c += 2) {
      std::vector<size_t> picks{c};
      if (c + 1 < channels) picks.push_back(c + 1);
      groups.append(estimate(o, fs, {&arrays[0]}, picks, design, count));
    }
  }
  out["groups"] = groups;
  out["channels"] = arrays[0].channels.size();
  out["two_dimensional"] = x.ndim() == 2;
  return out;
}

// Adds the pair name_lower and name_upper, such as h1_lower and h1_upper, or neither key when
// there are no bounds.
void putBounds(py::dict& d, const std::string& name, engine::Bounds&& b) {
  if (b.lower.empty()) return;
  d[py::str(name + "_lower")] = arrayOf(std::move(b.lower));
  d[py::str(name + "_upper")] = arrayOf(std::move(b.upper));
}

/// What a frequency-response estimate gives Python: the reference's arrays, and one dict per response.
py::dict frfDict(engine::FrfResult&& e, const specan::WindowFigures& w, const engine::SegmenterTotals& totals) {
  // Like resultDict it uses up its argument. The auto and cross spectra come from e.spectra, the
  // gains, phases and errors from e.responses.
  py::dict d;
  engine::MultiCrossSpectra& s = e.spectra;
  d["f"] = arrayOf(std::move(s.frequency));
  d["gxx"] = arrayOf(std::move(s.reference));
  // A copy, not a move: the same error vector is copied again as gyy_error of each response, and a
  // move here would leave those empty.
  d["gxx_error"] = arrayOf(std::vector<double>(e.spectrumError));
  putBounds(d, "gxx", std::move(e.referenceBounds));
  // Index 0 belongs to the reference and index r + 1 to response r, so these lists are one longer
  // than the list of responses.
  py::list mean{}, rms{};
  mean.append(s.referenceSummary.mean);
  rms.append(s.referenceSummary.rms);
  py::list responses;
  // The two vectors run in parallel: entry r of both describes the same response, so they must
  // have the same length.
  for (size_t r = 0; r < e.responses.size(); ++r) {
    engine::ResponseFrf& h = e.responses[r];
    engine::ResponseSpectra& y = s.responses[r];
    py::dict one;
    one["h1"] = arrayOf(std::move(h.h1));
    one["h2"] = arrayOf(std::move(h.h2));
    one["phase"] = arrayOf(std::move(h.phase));
    one["adjusted_phase"] = arrayOf(std::move(h.adjustedPhase));
    one["phase_stop_bin"] = h.phaseStopBin ? py::object(py::int_(*h.phaseStopBin)) : py::object(py::none());
    one["coherence"] = arrayOf(std::move(y.coherence));
    one["gyy"] = arrayOf(std::move(y.autoSpectrum));
    one["gxy"] = complexOf(y.co, y.quad);
    one["gxy_magnitude"] = arrayOf(std::move(y.magnitude));
    one["h_error"] = arrayOf(std::move(h.gainError));
    one["phase_error"] = arrayOf(std::move(h.phaseError));
    one["coherence_error"] = arrayOf(std::move(h.coherenceError));
    one["gyy_error"] = arrayOf(std::vector<double>(e.spectrumError));
    one["gxy_magnitude_error"] = arrayOf(std::move(h.magnitudeError));
    putBounds(one, "h1", std::move(h.h1Bounds));
    putBounds(one, "h2", std::move(h.h2Bounds));
    putBounds(one, "phase", std::move(h.phaseBounds));
    putBounds(one, "coherence", std::move(h.coherenceBounds));
    putBounds(one, "gyy", std::move(h.spectrumBounds));
    putBounds(one, "gxy_magnitude", std::move(h.magnitudeBounds));
    responses.append(one);
    mean.append(y.summary.mean);
    rms.append(y.summary.rms);
  }
  d["responses"] = responses;
  d["mean"] = mean;
  d["rms"] = rms;
  d["segments"] = s.segments;
  d["df"] = s.df;
  d["nu"] = e.degreesOfFreedom;
  putFigures(d, w, totals);
  return d;
}

/// The responses y (1-D: one, 2-D: one per index off `axis`) against the reference x, as
/// specan --type frf --ref 1 --channels 2,3,... streams a recording of x and the responses.
py::dict analyseFrf(const py::array& x, const py::array& y, double fs, int axis, long long segment, int overlap,
                    const std::string& window, const std::string& detrend, const std::optional<std::string>& filterText,
                    const std::string& average, std::optional<double> confidence, const std::string& tail,
                    std::optional<int> threads) {
  SpecanOptions o = optionsOf("frf", segment, overlap, window, detrend, filterText, average, confidence, tail, threads);
  o.frf.ref = "1";
  const bool twoDimensional = y.ndim() == 2;
  // The options need the number of responses before arrayInput has checked y. For axis 0 or -2 the
  // responses are counted along axis 1, otherwise along axis 0. An axis out of range gets a
  // provisional count here and is refused by arrayInput.
  const size_t responses = !twoDimensional ? 1 : static_cast<size_t>(y.shape(axis == 0 || axis == -2 ? 1 : 0));
  // Channels are counted from 1 and the reference is channel 1, so three responses become "2", "3"
  // and "4".
  for (size_t r = 0; r < responses; ++r) o.channels.push_back(std::to_string(r + 2));
  specan::frfRun(o);
  specan::checkOptions(o);
  checkRate(fs);
  const specan::FilterRequest f = specan::filterRequest(o.filter);
  // The caller's axis applies to y; x is read along its last axis. What counts is the number of
  // channels found, so an x of shape (1, N) passes the check below as well.
  const ArrayInput in = arrayInput("x", x, -1, fs);
  const ArrayInput out = arrayInput("y", y, axis, fs);
  if (in.channels.size() != 1)
    throw Refusal("--ref takes one reference channel: x must be 1-D, and it holds " +
                  std::to_string(in.channels.size()) + " channels");
  // The source below takes its frame count from x alone, so a shorter y would be read past its
  // end. Once the lengths agree, checking the segment against x covers y too.
  if (in.layout.frames != out.layout.frames)
    throw Refusal("--type frf needs the reference and its responses of the same length: x holds " +
                  std::to_string(in.layout.frames) + " samples and y " + std::to_string(out.layout.frames));
  checkSameDtype(in, out);
  checkSegmentFits(in.layout.frames, segment);
  const filter::Design design = specan::designFilter(f, fs);
  const int count = threadCount(o);

  // The reference goes first and the responses follow in the order of y. The picks keep that
  // order, and setup.responses counts the views without the first.
  std::vector<ChannelView> views{in.channels.front()};
  views.back().of = " of x";
  // Taken by value because out is const and the label is added to the copy; the samples themselves
  // are not copied, as a view is only a pointer and a stride.
  for (ChannelView v : out.channels) {
    v.of = " of y";
    views.push_back(v);
  }
  ArraySource source(in.layout, views);
  std::vector<int> picks;
  for (size_t k = 0; k < views.size(); ++k) picks.push_back(static_cast<int>(k));
  const specan::StreamSettings s = streamSettingsOf(o, count);
  engine::FrfSetup setup;
  setup.length = s.segment;
  setup.step = s.step;
  setup.sampleRate = fs;
  setup.window = specan::spectralWindowOf(o.window);
  setup.responses = views.size() - 1;
  // Zero is passed when no confidence level was given.
  setup.confidence = o.confidence.value_or(0.0);
  std::optional<engine::FrfResult> result;
  specan::StreamTotals totals;
  {
    // As in estimate, the block contains no Python objects; the result is handed out through the
    // optional and turned into a dict after the GIL is back.
    py::gil_scoped_release released;
    engine::FrfAccumulator total(setup);
    totals = specan::streamFrfSeries(s, specan::StreamInput{"x, y", &source, picks, design}, total);
    result = total.result();
  }
  py::dict d = frfDict(std::move(*result), specan::windowFigures(o.window, s.segment, fs), totals.segments);
  d["settings"] = settingsOf(o, fs, f, design, count);
  d["two_dimensional"] = twoDimensional;
  return d;
}

/// The spectrogram of x (1-D: one channel; 2-D: each channel off `axis` on its own), as
/// specan --type spectrogram streams it.
py::dict analyseSpectrogram(const py::array& x, double fs, int axis, long long segment, int overlap,
                            const std::string& window, const std::string& detrend,
                            const std::optional<std::string>& filterText, const std::string& tail, long long group,
                            const std::string& scaling, std::optional<int> threads) {
  // A spectrogram takes no averaging or confidence from its caller. "mean" and an empty confidence
  // merely complete the call of optionsOf, and both are removed from the reported settings at the
  // end.
  SpecanOptions o =
      optionsOf("spectrogram", segment, overlap, window, detrend, filterText, "mean", std::nullopt, tail, threads);
  o.spectrogram.group = group;
  o.spectrogram.spectrumScaling = named<bool>("scaling", scaling, {{"density", false}, {"spectrum", true}});
  specan::checkOptions(o);
  // This check returns its message instead of throwing; an empty text means that the options
  // agree.
  const std::string conflict = specan::spectrogramConflict(o);
  if (!conflict.empty()) throw Refusal(conflict);
  checkRate(fs);
  const specan::FilterRequest f = specan::filterRequest(o.filter);
  const ArrayInput in = arrayInput("x", x, axis, fs);
  checkSegmentFits(in.layout.frames, segment);
  const filter::Design design = specan::designFilter(f, fs);
  const int count = threadCount(o);
  const specan::StreamSettings s = streamSettingsOf(o, count);
  engine::SpectrogramSetup setup;
  setup.length = s.segment;
  setup.step = s.step;
  setup.sampleRate = fs;
  setup.window = specan::spectralWindowOf(o.window);
  setup.detrend = s.detrend;
  setup.group = static_cast<size_t>(group);
  setup.scaling =
      o.spectrogram.spectrumScaling ? engine::SpectrogramScaling::spectrum : engine::SpectrogramScaling::density;
  // The bins run from zero frequency up to half the rate, both included: a segment of 1024 gives
  // 513. It is also the row length of the values.
  const size_t bins = s.segment / 2 + 1;
  py::list channels;
  // Declared outside the loop because its totals and left-out count are read afterwards. The
  // channels share length and settings, so the last one's figures serve for all, and arrayInput
  // ensures that there is at least one.
  specan::SpectrogramArrays last;
  for (const ChannelView& view : in.channels) {
    // A new source per channel, because reading moves a source forward and each channel has to
    // start at frame 0.
    ArraySource source(in.layout, {view});
    {
      py::gil_scoped_release released;
      last = specan::spectrogramArrays(s, specan::StreamInput{"x", &source, {0}, design}, setup);
    }
    py::dict c;
    // One row per time in t, one column per bin of f. Only values and times are moved out, so the
    // totals in last stay readable.
    c["values"] = rowsOf(std::move(last.values), bins);
    c["t"] = arrayOf(std::move(last.times));
    channels.append(c);
  }
  std::vector<double> frequency(bins);
  // At 48000 Hz with a segment of 1024 the bins lie 46.875 Hz apart, and the last one, 512, is at
  // 24000 Hz.
  for (size_t k = 0; k < bins; ++k) frequency[k] = static_cast<double>(k) * (fs / static_cast<double>(s.segment));
  py::dict d;
  d["channels"] = channels;
  d["f"] = arrayOf(std::move(frequency));
  d["df"] = fs / static_cast<double>(s.segment);
  d["segments"] = last.totals.segments;
  d["left_out"] = last.leftOut;
  putFigures(d, specan::windowFigures(o.window, s.segment, fs), last.totals);
  py::dict settings = settingsOf(o, fs, f, design, count);
  settings["group"] = group;
  settings["scaling"] = scaling;
  // settingsOf writes these two keys for every type, so they are there to be popped; without the
  // keys pop would raise a KeyError.
  for (const char* name : {"average", "confidence"}) settings.attr("pop")(name);
  d["settings"] = settings;
  d["two_dimensional"] = x.ndim() == 2;
  return d;
}

/// The segmenter's totals of an input that specan's run reports.
engine::SegmenterTotals totalsOf(const specan::InputReport& input) {
  // Fills the three fields that putFigures reads; the others keep their defaults.
  engine::SegmenterTotals totals;
  totals.samples = input.samples;
  totals.dropped = input.dropped;
  totals.padding = input.padding;
  return totals;
}

/// specan itself, its command line as given (its table written as usual):
/// the estimate of the first table, for comparisons on the same samples.
py::dict runSpecan(const std::vector<std::string>& arguments) {
  // The parser expects the program name first. The pointers borrow the text of arguments, which
  // must stay unchanged until parsing is done.
  std::vector<const char*> argv{"specan"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  const specan::ParseResult parsed = specan::parseOptions(static_cast<int>(argv.size()), argv.data());
  // An outcome other than a run has a text instead of usable options; it reaches Python as the
  // message of a ValueError.
  if (parsed.outcome != specan::ParseResult::Outcome::run) throw Refusal(parsed.text);
  specan::RunReport report;
  {
    py::gil_scoped_release released;
    report = specan::runSpecan(parsed.options);
  }
  if (report.frf) {
    const specan::FrfInputReport& first = report.frf->inputs.front();
    // frfDict uses up its argument, and first is a const reference into the report, so the result
    // is copied before it is handed over.
    return frfDict(engine::FrfResult(first.result), first.window, totalsOf(first.input));
  }
  specan::TableReport& table = report.tables.front();
  // The estimate has room for two channels; an empty second spectrum tells that the table holds
  // one.
  const size_t channels = table.result.estimate.spectrum[1].empty() ? 1 : 2;
  return resultDict(std::move(table.result), totalsOf(table.inputs.front()), channels);
}

/// A data file: its header's values and every frame, converted as specan converts them.
py::dict readDat(const std::string& path, const std::string& samples) {
  const specan::DatSamples kind = named<specan::DatSamples>(
      "samples", samples, {{"counts", specan::DatSamples::counts}, {"values", specan::DatSamples::values}});
  std::unique_ptr<readers::SampleSource> source = specan::openDatSource(path, kind);
  datafile::Header header;
  {
    // The file is opened a second time for the raw header: the record count, record size, interval
    // and gains returned below are read from it, not from the source. The handle lives only for
    // this block.
    filehandle::FileHandle file = filehandle::openFile(path, "rb");
    if (!file || !datafile::readHeader(file.get(), header))
      throw Refusal(readers::fileLead(path) + "is shorter than the 28-byte header of a data file");
  }
  const readers::SourceInfo& info = source->info();
  const size_t channels = static_cast<size_t>(info.channels);
  const size_t frames = static_cast<size_t>(info.frames);
  // Each channel becomes one contiguous row of float32 values, while the source delivers frames
  // with the channels interleaved.
  py::array_t<float> values({channels, frames});
  float* to = values.mutable_data();
  std::vector<double> block;
  size_t done = 0;
  while (done < frames) {
    // Reads at most 65536 frames at a time, which bounds the block of doubles however long the
    // file is.
    const size_t got = source->read(block, std::min<size_t>(frames - done, 65536));
    if (got == 0) break;
    // Sorts the interleaved block into the rows. With 2 channels of 100000 frames and done =
    // 65536, frame 5 of channel 1 moves from block[11] to to[165541].
    for (size_t f = 0; f < got; ++f)
      for (size_t c = 0; c < channels; ++c) to[c * frames + done + f] = static_cast<float>(block[f * channels + c]);
    done += got;
  }
  py::dict d;
  d["samples"] = values;
  d["rate"] = info.rate;
  d["interval_us"] = header.intervalMicros;
  d["records"] = header.NUMREC;
  d["record_bytes"] = header.recordSize;
  // Integer division: 8192 frames in 4 records give 2048. A header with zero records is treated as
  // one, which avoids dividing by zero.
  d["points_per_record"] = frames / std::max<size_t>(1, static_cast<size_t>(header.NUMREC));
  py::list gains;
  for (int16_t g : header.gains) gains.append(g);
  d["gains"] = gains;
  py::list volts;
  // The gains above are listed as the header holds them; the volts per count stop at the channels
  // that the file really has.
  for (size_t c = 0; c < channels; ++c) volts.append(datafile::voltsPerCount(header.gains[c]));
  d["volts_per_count"] = volts;
  d["format"] = info.format;
  return d;
}

// Takes field k of each row. A row too short for it, or a field without a value, gives NaN, so
// that every column is as long as there are rows and the columns stay aligned.
py::array_t<double> fieldColumn(const std::vector<std::vector<listing::Field>>& rows, size_t k) {
  std::vector<double> v;
  v.reserve(rows.size());
  for (const std::vector<listing::Field>& row : rows)
    v.push_back(k < row.size() && row[k].value ? *row[k].value : std::nan(""));
  return arrayOf(std::move(v));
}

/// A listing of spectrum, the error listing too: its line 1 and its columns by their table names.
py::dict readListing(const std::string& path) {
  std::string error;
  std::optional<listing::Listing> l = listing::read(path, error);
  // The general reader goes first; if it fails and the file is of the error kind, the other reader
  // tries. The first message is cleared so that a refusal tells what the second reader found.
  if (!l && listing::kindOf(path) == listing::Kind::error) {
    error.clear();
    l = listing::readError(path, error);
  }
  if (!l) throw Refusal(error);
  const listinglayout::Layout& layout = listing::layoutOf(*l);
  py::dict head, columns;
  for (size_t k = 0; k < layout.head.size(); ++k) {
    const std::string name = listinglayout::tableName(layout.head[k]);
    // Layout fields without a name are not reported, and a first line with fewer fields than the
    // layout simply yields fewer keys. A field that is there but has no value becomes None, where
    // the columns use NaN.
    if (!layout.head[k].name[0] || k >= l->head.size()) continue;
    head[py::str(name)] = l->head[k].value ? py::object(py::float_(*l->head[k].value)) : py::object(py::none());
  }
  // Names come from the layout and values from the rows at the same index k, so skipping an
  // unnamed field does not shift the columns after it.
  for (size_t k = 0; k < layout.bin.size(); ++k)
    if (layout.bin[k].name[0]) columns[py::str(listinglayout::tableName(layout.bin[k]))] = fieldColumn(l->bins, k);
  py::dict d;
  d["kind"] = listing::kindName(l->kind);
  d["channels"] = l->channels;
  d["coherence"] = l->coherence;
  d["head"] = head;
  d["columns"] = columns;
  return d;
}

}  // namespace
}  // namespace specsuite

PYBIND11_MODULE(_core, m) {
  using namespace pybind11::literals;
  m.doc() = "specan's analysis on arrays, and the suite's readers (see specsuite).";
  // An exception that matches neither handler leaves the lambda again, and pybind11 passes it to
  // its other translators. That is how the py::type_error of a wrong dtype still arrives as a
  // TypeError.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const readers::Refusal& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::invalid_argument& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    }
  });
  // The arguments have names but no defaults, so a Python caller has to give each one, with None
  // for an option left open. Their order must follow the C++ parameters, since the names are
  // matched by position.
  m.def("analyse", &specsuite::analyse, "type"_a, "x"_a, "y"_a, "fs"_a, "axis"_a, "segment"_a, "overlap"_a, "window"_a,
        "detrend"_a, "filter"_a, "average"_a, "confidence"_a, "tail"_a, "threads"_a);
  m.def("frf", &specsuite::analyseFrf, "x"_a, "y"_a, "fs"_a, "axis"_a, "segment"_a, "overlap"_a, "window"_a,
        "detrend"_a, "filter"_a, "average"_a, "confidence"_a, "tail"_a, "threads"_a);
  m.def("spectrogram", &specsuite::analyseSpectrogram, "x"_a, "fs"_a, "axis"_a, "segment"_a, "overlap"_a, "window"_a,
        "detrend"_a, "filter"_a, "tail"_a, "group"_a, "scaling"_a, "threads"_a);
  m.def("run_specan", &specsuite::runSpecan, "arguments"_a);
  m.def("read_dat", &specsuite::readDat, "path"_a, "samples"_a);
  m.def("read_listing", &specsuite::readListing, "path"_a);
}
