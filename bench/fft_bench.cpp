// Transform speed at the record lengths of the analysis, 2^10 ... 2^14 points:
// the plain transform with its sines and cosines per group, the planned one
// on each instruction-set path, and, where FFTW's single-precision library is
// installed, its complex transform as the yardstick. Each iteration restores
// the input first, so the values stay bounded; the copy is part of every
// figure.
#include "engine/fft.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#ifdef SUITE_HAVE_FFTW3F
#include <fftw3.h>
#endif

namespace {

using spectrum::FftPath;
using spectrum::FftPlan;

using AlignedFloats = std::vector<float, spectrum::CacheLineAllocator<float>>;

/// A record of n random complex values and its working copy. The working
/// arrays start `offset` floats past a cache line: 0 for aligned arrays, 4 for
/// the 16-byte alignment a plain std::vector<float> has.
struct Record {
  int32_t n;
  std::vector<float> re0, im0;
  AlignedFloats reStore, imStore;
  float* re;
  float* im;
  Record(int32_t size, int32_t offset)
      : n(size),
        re0(size),
        im0(size),
        reStore(size + 16),
        imStore(size + 16),
        re(reStore.data() + offset),
        im(imStore.data() + offset) {
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int32_t i = 0; i < n; ++i) {
      re0[i] = dist(gen);
      im0[i] = dist(gen);
    }
  }
  /// Copies the original values into the working arrays.
  void restore() {
    std::memcpy(re, re0.data(), sizeof(float) * n);
    std::memcpy(im, im0.data(), sizeof(float) * n);
  }
};

void BM_FftPlain(benchmark::State& state) {
  const auto m = static_cast<int32_t>(state.range(0));
  Record r(1 << m, 0);
  for (auto _ : state) {
    r.restore();
    spectrum::FFT(r.re, r.im, m);
    benchmark::DoNotOptimize(r.re);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t{1} << m));
}

/// The planned transform on one path, arrays offset by range(1) floats from a
/// cache line.
void BM_FftPlan(benchmark::State& state, FftPath path) {
  if (path > FftPlan::bestPath()) {
    state.SkipWithError("path not available on this processor");
    return;
  }
  const auto m = static_cast<int32_t>(state.range(0));
  Record r(1 << m, static_cast<int32_t>(state.range(1)));
  const FftPlan plan(m);
  for (auto _ : state) {
    r.restore();
    plan.transform(r.re, r.im, path);
    benchmark::DoNotOptimize(r.re);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t{1} << m));
}

void BM_FftPlanBuild(benchmark::State& state) {
  const auto m = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    FftPlan plan(m);
    benchmark::DoNotOptimize(&plan);
  }
}

#ifdef SUITE_HAVE_FFTW3F

/// FFTW in its own layout: interleaved complex values in place in aligned
/// storage, restored from an interleaved copy each iteration.
void BM_FftwInterleaved(benchmark::State& state) {
  const auto n = static_cast<int32_t>(int64_t{1} << state.range(0));
  Record r(n, 0);
  auto* data = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
  fftwf_plan plan = fftwf_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_MEASURE);
  std::vector<float> original(2 * static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    original[2 * i] = r.re0[i];
    original[2 * i + 1] = r.im0[i];
  }
  for (auto _ : state) {
    std::memcpy(data, original.data(), sizeof(fftwf_complex) * n);
    fftwf_execute(plan);
    benchmark::DoNotOptimize(data);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  fftwf_free(data);
  state.SetItemsProcessed(state.iterations() * int64_t{n});
}

/// FFTW on the plan's task: split arrays in, split arrays out, through an
/// interleaved buffer (interleaving the input replaces the restore).
void BM_FftwSplitCopied(benchmark::State& state) {
  const auto n = static_cast<int32_t>(int64_t{1} << state.range(0));
  Record r(n, 0);
  auto* data = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
  fftwf_plan plan = fftwf_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_MEASURE);
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) {
      data[i][0] = r.re0[i];
      data[i][1] = r.im0[i];
    }
    fftwf_execute(plan);
    for (int32_t i = 0; i < n; ++i) {
      r.re[i] = data[i][0];
      r.im[i] = data[i][1];
    }
    benchmark::DoNotOptimize(r.re);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  fftwf_free(data);
  state.SetItemsProcessed(state.iterations() * int64_t{n});
}

/// FFTW straight on split arrays (its guru interface), in place, aligned.
void BM_FftwSplitGuru(benchmark::State& state) {
  const auto n = static_cast<int32_t>(int64_t{1} << state.range(0));
  Record r(n, 0);
  fftwf_iodim dim{n, 1, 1};
  // The split interface always takes the negative exponent, like FFT.
  fftwf_plan plan = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, r.re, r.im, r.re, r.im, FFTW_MEASURE);
  for (auto _ : state) {
    r.restore();
    fftwf_execute_split_dft(plan, r.re, r.im, r.re, r.im);
    benchmark::DoNotOptimize(r.re);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  state.SetItemsProcessed(state.iterations() * int64_t{n});
}

#endif

}  // namespace

BENCHMARK(BM_FftPlain)->DenseRange(10, 14);
BENCHMARK_CAPTURE(BM_FftPlan, scalar, FftPath::scalar)->ArgsProduct({{10, 11, 12, 13, 14}, {0}});
BENCHMARK_CAPTURE(BM_FftPlan, sse2, FftPath::sse2)->ArgsProduct({{10, 11, 12, 13, 14}, {0}});
BENCHMARK_CAPTURE(BM_FftPlan, avx2, FftPath::avx2)->ArgsProduct({{10, 11, 12, 13, 14}, {0, 4}});
BENCHMARK_CAPTURE(BM_FftPlan, avx512, FftPath::avx512)->ArgsProduct({{10, 11, 12, 13, 14}, {0, 4}});
BENCHMARK(BM_FftPlanBuild)->DenseRange(10, 14);
#ifdef SUITE_HAVE_FFTW3F
BENCHMARK(BM_FftwInterleaved)->DenseRange(10, 14);
BENCHMARK(BM_FftwSplitCopied)->DenseRange(10, 14);
BENCHMARK(BM_FftwSplitGuru)->DenseRange(10, 14);
#endif

BENCHMARK_MAIN();
