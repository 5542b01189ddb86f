// The import run: the options checked, the source opened, the plan made,
// then one pump of the source's blocks into the data writer.
#include "import.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "common/progress_bar.h"
#include "import_plan.h"
#include "problems.h"
#include "pump.h"
#include "resampler.h"

namespace dataimport {
namespace {

using readers::cutShortText;
using readers::fileLead;

// Takes one import from its options to finished data files. runImport notes problems of the
// options before it touches the input, opens the source, has its description turned into a plan,
// and lets streamSamples pump blocks into the writer. The ImportReport is filled on the way: the
// plan gives rates and layout, checkComplete the frame counts, streamSamples the result of
// writing. The source is narrowed to the picked channels before the first block is read, because
// the plan's positions count on it.
void checkInputReadable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw Refusal(fileLead(path) + "cannot be opened: " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw Refusal(fileLead(path) + "is a folder, not a file");
  // A pipe or FIFO opened and closed here would lose what its writer sent meanwhile.
  if (!S_ISREG(st.st_mode)) {
    if (::access(path.c_str(), R_OK) != 0) throw Refusal(fileLead(path) + "cannot be opened: " + std::strerror(errno));
    return;
  }
  // A regular file loses nothing by a trial open, and errno then tells the reason while the
  // message can still name the file.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw Refusal(fileLead(path) + "cannot be opened: " + std::strerror(errno));
  std::fclose(file);
}

/// The refusal of a recording that ends before the frames its header declares.
void checkComplete(const ImportOptions& o, ImportReport& report, int64_t framesRead) {
  const int64_t declared = report.input.frames;
  // A recording of unknown length cannot be judged. With 1000 frames declared, 1000 read pass and
  // 990 go on to the lines below.
  if (!report.input.lengthDeclared || declared < 0 || framesRead >= declared) return;
  // Both counts are set before the accept test, so an accepted short recording carries them in the
  // report; otherwise they stay -1.
  report.declaredFrames = declared;
  report.heldFrames = framesRead;
  if (o.reader.acceptTruncated) return;
  throw Refusal(fileLead(o.input) + cutShortText(framesRead, declared));
}

/// The report's account of the plan.
void reportPlan(const ImportPlan& plan, ImportReport& report) {
  report.inputRate = plan.inputRate;
  report.outputRate = plan.outputRate;
  report.resampled = plan.resampled;
  report.intervalRounded = plan.intervalRounded;
  report.frequencyErrorPercent = plan.frequencyErrorPercent;
  report.layout = plan.layout;
  report.channelNames = plan.channelNames;
}

/// Pumps the source's blocks, through the resampler when the plan says so,
/// into the writer, and finishes the data files.
void streamSamples(const ImportOptions& o, SampleSource& source, const ImportPlan& plan, DataWriter& writer,
                   ImportReport& report) {
  const unsigned channels = static_cast<unsigned>(plan.picks.size());
  // Stays null unless the plan resamples, which is what the flush after the pump tests.
  std::unique_ptr<Resampler> resampler;
  if (plan.delivery == Delivery::resampled)
    resampler = std::make_unique<Resampler>(plan.inputRate, plan.outputRate, channels);
  progressbar::ProgressBar progress("dataimport");
  const PlaneSink toWriter = [&writer](const float* const* planes, size_t frames) { writer.add(planes, frames); };
  std::vector<const double*> planes(channels);
  auto store = [&](const Block& b) {
    switch (plan.delivery) {
      case Delivery::floats: writer.add(b.floats.data(), b.frames); break;
      case Delivery::values: writer.add(b.values.data(), b.frames); break;
      case Delivery::resampled:
        // Here a block holds whole channels one after the other: with 4096 frames, the second
        // channel starts at values[4096].
        for (size_t c = 0; c < channels; ++c) planes[c] = b.values.data() + c * b.frames;
        resampler->process(planes.data(), b.frames, toWriter);
        break;
    }
    progress.show(b.progress);
  };
  const int64_t frames = pumpBlocks(source, plan, o.input, store);
  // Tested before checkComplete, so an empty input gets this message even when its header declares
  // frames or a truncated recording is accepted.
  if (frames == 0) {
    progress.done();
    throw Refusal(fileLead(o.input) + "no samples");
  }
  // A refusal here leaves before flush() and finish(), so neither runs for a recording that is
  // turned down.
  checkComplete(o, report, frames);
  if (resampler) resampler->flush(toWriter);
  progress.done();
  report.readingNote = source.readingNote();
  report.written = writer.finish();
}

}  // namespace

ImportReport runImport(const ImportOptions& o) {
  auto started = std::chrono::steady_clock::now();
  Problems problems = optionProblems(o);
  std::unique_ptr<SampleSource> source;
  if (problems.note([&] { checkInputReadable(o.input); }))
    problems.note([&] { source = aboutInput(o.input, [&] { return readers::openSource(readerOptions(o)); }); });
  // With a source open, the problems wait so that planImport can add its own and name them
  // together; without one there is nothing to plan from.
  if (!source) problems.refuseIfAny();
  ImportReport report;
  report.input = source->info();
  const ImportPlan plan = planImport(o, report.input, std::move(problems));
  reportPlan(plan, report);
  if (plan.narrowSource && !source->keepOnly(plan.picks))
    throw std::runtime_error("the reader of " + o.input + " did not narrow its reads to the channels picked");

  DataWriter writer(o.output, plan.layout, plan.split, plan.recordsPerFile);
  try {
    streamSamples(o, *source, plan, writer, report);
  } catch (const Refusal& e) {
    // Files already committed are named in the refusal by the first and the last, as in "A001.DAT
    // ... A003.DAT, full, were written before". With none committed the refusal goes on unchanged.
    std::vector<std::string> done = writer.committedFiles();
    if (done.empty()) throw;
    throw Refusal(std::string(e.what()) + " (" + done.front() + (done.size() > 1 ? " ... " + done.back() : "") +
                  ", full, " + (done.size() > 1 ? "were" : "was") + " written before)");
  }
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return report;
}

}  // namespace dataimport
