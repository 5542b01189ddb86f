// Filter speed on 8192-sample records: the former FILTER, which designed the
// sections per record, shifted a 21 x 5 state table after every sample and
// chose the section equation per sample and section, against FILTER on the
// cascade object and against a cascade designed once, reset and run per record.
// Each iteration restores the input first; the copy is part of every figure.
#include "filter.h"
#include "reference_filter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int32_t kPoints = 8192;

using reference::referenceFilter;

// ---------------------------------------------------------------------------

// The letter and cutoffs of a benchmark; range(0) is the letter, range(1) the sections.
struct Options {
  char letter;
  int16_t sections;
  float fc = 60.0f, flo = 40.0f, fhi = 120.0f, dt = 0.001f;
  explicit Options(const benchmark::State& state)
      : letter(static_cast<char>(state.range(0))), sections(static_cast<int16_t>(state.range(1))) {}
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
  state.SetLabel(std::string(1, o.letter) + ", " + std::to_string(o.sections) + " sections");
}

void BM_ReferenceFilter(benchmark::State& state) {
  const Options o(state);
  const std::vector<float> in = noiseRecord();
  std::vector<float> x(kPoints);
  for (auto _ : state) {
    x = in;
    referenceFilter(o.letter, o.fc, o.flo, o.fhi, o.sections, o.dt, kPoints, x.data());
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
    filter::FILTER(o.letter, o.fc, o.flo, o.fhi, o.sections, o.dt, kPoints, x.data());
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  finish(state, o);
}

void BM_CascadeResetProcess(benchmark::State& state) {
  const Options o(state);
  const std::vector<float> in = noiseRecord();
  std::vector<float> x(kPoints);
  filter::Cascade cascade(filter::design(o.letter, o.fc, o.flo, o.fhi, o.sections, o.dt));
  for (auto _ : state) {
    x = in;
    cascade.reset();
    cascade.process(x.data(), kPoints);
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  finish(state, o);
}

void Shapes(benchmark::internal::Benchmark* b) { b->Args({'L', 4})->Args({'B', 4}); }

BENCHMARK(BM_ReferenceFilter)->Apply(Shapes);
BENCHMARK(BM_Filter)->Apply(Shapes);
BENCHMARK(BM_CascadeResetProcess)->Apply(Shapes);

}  // namespace

BENCHMARK_MAIN();
