// Transform speed at the record lengths of the analysis, 2^10 ... 2^14 points:
// the plain transform with its sines and cosines per group, and the planned
// one with its twiddle table. Each iteration restores the input first, so the
// values stay bounded; the copy is part of both figures.
#include "fft.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Record {
  std::vector<float> re0, im0, re, im;
  explicit Record(int32_t n) : re0(n), im0(n), re(n), im(n) {
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int32_t i = 0; i < n; ++i) {
      re0[i] = dist(gen);
      im0[i] = dist(gen);
    }
  }
  void restore() {
    re = re0;
    im = im0;
  }
};

void BM_FftPlain(benchmark::State& state) {
  const auto m = static_cast<int32_t>(state.range(0));
  Record r(1 << m);
  for (auto _ : state) {
    r.restore();
    spectrum::FFT(r.re.data(), r.im.data(), m);
    benchmark::DoNotOptimize(r.re.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t{1} << m));
}

void BM_FftPlanned(benchmark::State& state) {
  const auto m = static_cast<int32_t>(state.range(0));
  Record r(1 << m);
  const spectrum::FftPlan plan(m);
  for (auto _ : state) {
    r.restore();
    plan.transform(r.re.data(), r.im.data());
    benchmark::DoNotOptimize(r.re.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t{1} << m));
}

void BM_FftPlanBuild(benchmark::State& state) {
  const auto m = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    spectrum::FftPlan plan(m);
    benchmark::DoNotOptimize(&plan);
  }
}

}  // namespace

BENCHMARK(BM_FftPlain)->DenseRange(10, 14);
BENCHMARK(BM_FftPlanned)->DenseRange(10, 14);
BENCHMARK(BM_FftPlanBuild)->DenseRange(10, 14);

BENCHMARK_MAIN();
