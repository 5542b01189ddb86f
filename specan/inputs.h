// The inputs of a run opened before a sample is read, as every kind of
// analysis opens them: the file checked, its source, the channels picked,
// the rate chosen; and what a run takes from the options for its stream.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chunk_stream.h"
#include "option_names.h"
#include "options.h"
#include "readers/sample_source.h"
#include "run.h"

namespace specan {

/// One input, opened, before its first sample.
struct OpenInput {
  std::string path;
  std::unique_ptr<readers::SampleSource> source;
  std::vector<int> picks;  ///< with --ref the reference first
  InputReport report;
};

/// How the channels of an input are picked.
enum class PickRule {
  channels,   ///< --channels, or every channel; two for --type cross
  reference,  ///< --ref first, then --channels or every other channel (a run of several channels in one pass)
};

/// f(), its Refusal led by "PATH: " once.
template <typename F>
auto aboutInput(const std::string& path, F f) -> decltype(f()) {
  try {
    return f();
  } catch (const Refusal& e) {
    const std::string lead = readers::fileLead(path);
    const std::string text = e.what();
    throw Refusal(text.compare(0, lead.size(), lead) == 0 ? text : lead + text);
  }
}

/// The input's source (a .DAT file's, or a reader's); throws Refusal without "PATH: ".
std::unique_ptr<readers::SampleSource> openInputSource(const SpecanOptions& options, const std::string& path);

/// The input opened and its channels picked; throws Refusal led by "PATH: ".
OpenInput openInput(const SpecanOptions& options, const std::string& path, PickRule rule);

/// Refused when the input declares fewer frames than a segment.
void checkSegmentFits(const OpenInput& in, size_t segment);

/// The stream's settings of the options, for a segment and step.
StreamSettings streamSettings(const SpecanOptions& options, size_t segment, size_t step, int threads);

/// A streamed input refused when it held fewer frames than it declares (but
/// with --accept-truncated), or with `segment`, when it held no whole segment.
void checkStreamed(const SpecanOptions& options, const StreamInput& in, const StreamTotals& got);
void checkSegmentsHeld(const StreamInput& in, const StreamTotals& got, size_t segment);

/// What the stream of an input held (samples, dropped, padding, segments) into its report.
void keepStreamed(InputReport& report, const StreamTotals& got);

/// The same name, or two names of one file.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace specan
