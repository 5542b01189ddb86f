// libsoxr, streamed.
#include "resampler.h"

#include <soxr.h>

#include <cmath>

#include "sample_source.h"

namespace dataimport {

Resampler::Resampler(double inputRate, double outputRate, unsigned channels)
    : channels_(channels), ratio_(outputRate / inputRate) {
  soxr_error_t error = nullptr;
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  soxr_ = soxr_create(inputRate, outputRate, channels, &error, &io, &quality, nullptr);
  if (error) throw Refusal(std::string("the resampler cannot be made: ") + error);
}

Resampler::~Resampler() { soxr_delete(static_cast<soxr_t>(soxr_)); }

void Resampler::run(const double* in, size_t frames, std::vector<double>& out) {
  size_t room = static_cast<size_t>(std::ceil(static_cast<double>(frames) * ratio_)) + 1024;
  size_t consumed = 0;
  do {
    size_t start = out.size();
    out.resize(start + room * channels_);
    size_t done = 0, produced = 0;
    soxr_error_t error = soxr_process(static_cast<soxr_t>(soxr_), in ? in + consumed * channels_ : nullptr,
                                      in ? frames - consumed : 0, &done, out.data() + start, room, &produced);
    if (error) throw Refusal(std::string("resampling failed: ") + error);
    out.resize(start + produced * channels_);
    consumed += done;
    // At the end (in == nullptr), the filter is drained when a call yields nothing more.
    if (!in && produced == 0) break;
    if (in && consumed >= frames && produced < room) break;
  } while (true);
}

void Resampler::process(const std::vector<double>& in, std::vector<double>& out) {
  run(in.data(), in.size() / channels_, out);
}

void Resampler::flush(std::vector<double>& out) { run(nullptr, 0, out); }

}  // namespace dataimport
