// Filter speed on 8192-sample records: the former FILTER, which designed the
// sections per record, shifted a 21 x 5 state table after every sample and
// chose the section equation per sample and section, against FILTER on the
// cascade object and against a cascade designed once, reset and run per record.
// Each iteration restores the input first; the copy is part of every figure.
#include "common/filter.h"
#include "reference_filter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int32_t kPoints = 8192;

using reference::referenceFilter;

// ---------------------------------------------------------------------------

// The kind and cutoffs of a benchmark; range(0) is the kind, range(1) the sections.
struct Options {
  filter::Kind kind;
  int16_t sections;
  float fc = 60.0f, flo = 40.0f, fhi = 120.0f, dt = 0.001f;
  explicit Options(const benchmark::State& state)
      : kind(static_cast<filter::Kind>(state.range(0))), sections(static_cast<int16_t>(state.range(1))) {}
};

std::vector<float> noiseRecord() {
  std::mt19937 gen(1);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> x(kPoints);
  for (float& v : x) v = dist(gen);
  return x;
}

void finish(benchmark::State& state, const Options& o) {
  state.SetItemsProcessed(state.iterations() * kPoints);
  state.SetLabel(std::string(o.kind == filter::Kind::lowpass ? "lowpass" : "bandpass") + ", " +
                 std::to_string(o.sections) + " sections");
}

void BM_ReferenceFilter(benchmark::State& state) {
  const Options o(state);
  const std::vector<float> in = noiseRecord();
  std::vector<float> x(kPoints);
  for (auto _ : state) {
    x = in;
    referenceFilter(o.kind, o.fc, o.flo, o.fhi, o.sections, o.dt, kPoints, x.data());
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  finish(state, o);
}

void BM_Filter(benchmark::State& state) {
  const Options o(state);
  const std::vector<float> in = noiseRecord();
  std::vector<float> x(kPoints);
  for (auto _ : state) {
    x = in;
    filter::FILTER(o.kind, o.fc, o.flo, o.fhi, o.sections, o.dt, kPoints, x.data());
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  finish(state, o);
}

void BM_CascadeResetProcess(benchmark::State& state) {
  const Options o(state);
  const std::vector<float> in = noiseRecord();
  std::vector<float> x(kPoints);
  filter::Cascade cascade(filter::design(o.kind, o.fc, o.flo, o.fhi, o.sections, o.dt));
  for (auto _ : state) {
    x = in;
    cascade.reset();
    cascade.process(x.data(), kPoints);
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  finish(state, o);
}

void Shapes(benchmark::internal::Benchmark* b) {
  b->Args({static_cast<int64_t>(filter::Kind::lowpass), 4})->Args({static_cast<int64_t>(filter::Kind::bandpass), 4});
}

BENCHMARK(BM_ReferenceFilter)->Apply(Shapes);
BENCHMARK(BM_Filter)->Apply(Shapes);
BENCHMARK(BM_CascadeResetProcess)->Apply(Shapes);

}  // namespace

BENCHMARK_MAIN();
