// Filter speed on 8192-sample records: the former FILTER, which designed the
// sections per record, shifted a 21 x 5 state table after every sample and
// chose the section equation per sample and section, against FILTER on the
// cascade object and against a cascade designed once, reset and run per record.
// Each iteration restores the input first; the copy is part of every figure.
#include "filter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int32_t kPoints = 8192;

// ---------------------------------------------------------------------------
// The former FILTER, kept here only to be timed.

float toFloat(double v) { return static_cast<float>(v); }

float lowSection(float a, float b, float c, const float* u, const float* y) {
  double v = static_cast<double>(a) * ((static_cast<double>(u[2]) + 2.0 * u[1]) + u[0]) -
             static_cast<double>(b) * y[1] - static_cast<double>(c) * y[0];
  return toFloat(v);
}

float highSection(float a, float b, float c, const float* u, const float* y) {
  double v = static_cast<double>(a) * ((static_cast<double>(u[2]) - 2.0 * u[1]) + u[0]) -
             static_cast<double>(b) * y[1] - static_cast<double>(c) * y[0];
  return toFloat(v);
}

float bandSection(float a, float b, float c, float d, float e, const float* u,
                  const float* y) {
  double v = static_cast<double>(a) * ((static_cast<double>(u[4]) - 2.0 * u[2]) + u[0]) -
             static_cast<double>(b) * y[3] - static_cast<double>(c) * y[2] -
             static_cast<double>(d) * y[1] - static_cast<double>(e) * y[0];
  return toFloat(v);
}

float stopSection(float a, float b, float c, float d, float e, float twoF, float fSqPlus2,
                  const float* u, const float* y) {
  double tf = twoF;
  double bracket = (((static_cast<double>(u[4]) + tf * u[3]) + static_cast<double>(fSqPlus2) * u[2]) +
                    tf * u[1]) +
                   u[0];
  double v = static_cast<double>(a) * bracket - static_cast<double>(b) * y[3] -
             static_cast<double>(c) * y[2] - static_cast<double>(d) * y[1] -
             static_cast<double>(e) * y[0];
  return toFloat(v);
}

void shiftHistory(float (*w)[5], int rows, int width) {
  for (int r = 0; r < rows; ++r)
    for (int j = 0; j + 1 < width; ++j) w[r][j] = w[r][j + 1];
}

void referenceFilter(char letter, float fc, float flo, float fhi, int16_t ns, float dt,
                     int32_t n, float* x) {
  using filter::CoefTable;
  using filter::kMaxSections;
  if (letter != 'L' && letter != 'H' && letter != 'B' && letter != 'S') return;
  if (ns < 0 || ns > kMaxSections) return;
  float w[kMaxSections + 1][5] = {};
  CoefTable a{}, b{}, c{}, d{}, e{};
  float f = 0.0f;
  const int width = (letter == 'L' || letter == 'H') ? 3 : 5;
  const int cur = width - 1;
  switch (letter) {
    case 'L': filter::LPDSGN(fc, dt, ns, a, b, c); break;
    case 'H': filter::HPDSGN(fc, dt, ns, a, b, c); break;
    case 'B': filter::BPDSGN(flo, fhi, dt, ns, a, b, c, d, e); break;
    default: f = filter::BSDSGN(flo, fhi, dt, ns, a, b, c, d, e); break;
  }
  const float twoF = 2.0f * f;
  const float fSqPlus2 = f * f + 2.0f;
  for (int32_t t = 0; t < n; ++t) {
    w[0][cur] = x[t];
    for (int k = 1; k <= ns; ++k) {
      const float* u = w[k - 1];
      const float* y = w[k];
      const int s = k - 1;
      float out;
      switch (letter) {
        case 'L': out = lowSection(a[s], b[s], c[s], u, y); break;
        case 'H': out = highSection(a[s], b[s], c[s], u, y); break;
        case 'B': out = bandSection(a[s], b[s], c[s], d[s], e[s], u, y); break;
        default: out = stopSection(a[s], b[s], c[s], d[s], e[s], twoF, fSqPlus2, u, y); break;
      }
      w[k][cur] = out;
    }
    shiftHistory(w, ns + 1, width);
    x[t] = w[ns][cur];
  }
}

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

void Shapes(benchmark::internal::Benchmark* b) {
  b->Args({'L', 4})->Args({'B', 4});
}

BENCHMARK(BM_ReferenceFilter)->Apply(Shapes);
BENCHMARK(BM_Filter)->Apply(Shapes);
BENCHMARK(BM_CascadeResetProcess)->Apply(Shapes);

}  // namespace

BENCHMARK_MAIN();
