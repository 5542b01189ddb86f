// The filter design routines, cascade designs, the loops that run them and FILTER.
#include "filter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>
#include <vector>

#include "float_math.h"

namespace filter {

namespace {

// ---------------------------------------------------------------------------
// Design: every named quantity is formed in double from float operands and
// rounded to float when it is stored.

float toFloat(double v) { return static_cast<float>(v); }

// Prewarped frequency tan(pi * f * dt).
float prewarp(float f, float dt) {
  double pi = designPi();
  return toFloat(std::tan(pi * f * dt));
}

// Real part of the Butterworth pole of section k (1 ... ns), order 2 ns.
float poleTerm(int16_t ns, int k) {
  double pi = designPi();
  double m = static_cast<double>(2 * (ns + k) - 1);
  return toFloat(std::cos(m * pi / static_cast<double>(4 * ns)));
}

// B and C of the low/high-pass sections, which share them; returns G.
float lowHighCommon(float om, float c, float& b, float& cc) {
  double o = om;
  float g = toFloat(1.0 - 2.0 * c * o + o * o);
  b = toFloat(2.0 * (o * o - 1.0) / g);
  cc = toFloat((1.0 + 2.0 * c * o + o * o) / g);
  return g;
}

// B ... E of the band-pass and bandstop sections, which share them; returns G.
float bandCommon(float bw, float p, float q, float om1, float om2, float c, float& b, float& cc, float& d, float& e) {
  float r = toFloat(-2.0 * c * bw);
  float s = toFloat(static_cast<double>(r) * om1 * om2);
  float g = toFloat(1.0 + r + p + s + q);
  double rd = r, sd = s, pd = p, qd = q;
  b = toFloat((-4.0 - 2.0 * rd + 2.0 * sd + 4.0 * qd) / g);
  cc = toFloat((6.0 - 2.0 * pd + 6.0 * qd) / g);
  d = toFloat((2.0 * rd - 2.0 * sd + 4.0 * qd - 4.0) / g);
  e = toFloat((1.0 - rd + pd - sd + qd) / g);
  return g;
}

// The band quantities Bw, P and Q of the edges om1 and om2.
void bandTerms(float om1, float om2, float& bw, float& p, float& q) {
  bw = toFloat(static_cast<double>(om2) - om1);
  double b = bw;
  p = toFloat(b * b + 2.0 * om1 * om2);
  double prod = static_cast<double>(om1) * om2;
  q = toFloat(prod * prod);
}

// ---------------------------------------------------------------------------
// Section shapes. update() is the right-hand side of one section equation in
// double, in the written order; the caller rounds it to float. u is the
// section input now, in[j] and out[j] its input and output j + 1 steps back.

// Lowpass: A [u(t) + 2u(t-1) + u(t-2)] - B y(t-1) - C y(t-2).
struct LowShape {
  static constexpr int kDepth = 2;
  template <class Window>
  static double update(const SectionTerms& s, double u, Window in, Window out) {
    return s.a * ((u + 2.0 * in[0]) + in[1]) - s.b * out[0] - s.c * out[1];
  }
};

// Highpass: A [u(t) - 2u(t-1) + u(t-2)] - B y(t-1) - C y(t-2).
struct HighShape {
  static constexpr int kDepth = 2;
  template <class Window>
  static double update(const SectionTerms& s, double u, Window in, Window out) {
    return s.a * ((u - 2.0 * in[0]) + in[1]) - s.b * out[0] - s.c * out[1];
  }
};

// Band-pass: A [u(t) - 2u(t-2) + u(t-4)] - B y(t-1) - C y(t-2) - D y(t-3) - E y(t-4).
struct BandShape {
  static constexpr int kDepth = 4;
  template <class Window>
  static double update(const SectionTerms& s, double u, Window in, Window out) {
    return s.a * ((u - 2.0 * in[1]) + in[3]) - s.b * out[0] - s.c * out[1] - s.d * out[2] - s.e * out[3];
  }
};

// Bandstop: A [u(t) + 2F u(t-1) + (F^2+2) u(t-2) + 2F u(t-3) + u(t-4)]
//           - B y(t-1) - C y(t-2) - D y(t-3) - E y(t-4).
struct StopShape {
  static constexpr int kDepth = 4;
  template <class Window>
  static double update(const SectionTerms& s, double u, Window in, Window out) {
    double bracket = (((u + s.twoF * in[0]) + s.fSqPlus2 * in[1]) + s.twoF * in[2]) + in[3];
    return s.a * bracket - s.b * out[0] - s.c * out[1] - s.d * out[2] - s.e * out[3];
  }
};

// ---------------------------------------------------------------------------
// Passes. A pass runs G consecutive sections over the whole record, skewed:
// in step i, section g works on sample i - (g - 1), whose input its
// predecessor made in step i - 1, so the G updates of one step do not wait
// for one another. Each section's own updates stay in sample order, so every
// output is the value the plain sample-by-sample cascade gives.

// A section output rounded to float, as the passes keep it. The empty asm
// hides the float from the optimiser: GCC 12 (-O2, -O3) folds a vectorised
// double -> float -> double round trip back into the unrounded double, and
// every later output would change.
inline double roundToFloat(double v) {
  float f = static_cast<float>(v);
#if defined(__GNUC__) && defined(__x86_64__)
  asm("" : "+x"(f));
#elif defined(__GNUC__) && defined(__aarch64__)
  asm("" : "+w"(f));
#endif
  return f;
}

// Most sections one pass carries at once: enough independent updates per
// step to hide the latency of one; beyond that the rows outgrow the registers.
constexpr int kGroup = 4;

using HistoryRow = float[Cascade::kSpan];

// The rows of one pass: row 0 its input, row g the output of its section g,
// each a ring of the W + 1 newest values. At phase p the newest value sits in
// slot (S - p) % S and the one j steps before it in slot (S - p + j) % S; a
// push overwrites the oldest and so advances the phase by one. Phase 0 is the
// plain layout, newest first, which a pass holds at its ends.
template <int G, int W>
struct PassRows {
  static constexpr int kSlots = W + 1;
  double v[static_cast<size_t>(G + 1)][static_cast<size_t>(kSlots)];

  // The slot of the value j steps before the newest, at phase p.
  static constexpr int slot(int phase, int j) { return (kSlots - phase % kSlots + j) % kSlots; }
  // A row read at a phase: w[j] is its value skip + j steps before the newest.
  struct Window {
    const double* row;
    int phase, skip;
    double operator[](int j) const { return row[slot(phase, skip + j)]; }
  };
  Window window(int r, int phase, int skip) const { return Window{v[r], phase, skip}; }
};

// The updates of sections first ... last (within 1 ... G) in one step, each
// rounded to float into out[g]. Rows 1 ... G are at phase P, row 0, which
// the step has already pushed, at phase P0.
template <class Shape, int G, int P, int P0>
inline void updateSections(const SectionTerms* terms, const PassRows<G, Shape::kDepth>& rows, int first, int last,
                           double* out) {
  using Rows = PassRows<G, Shape::kDepth>;
  for (int g = first; g <= last; ++g) {
    // NOLINTNEXTLINE(bugprone-branch-clone): P0 == P in some instantiations only
    const int inPhase = g == 1 ? P0 : P;
    const double u = rows.v[g - 1][Rows::slot(inPhase, 0)];
    out[g] = roundToFloat(Shape::update(terms[g - 1], u, rows.window(g - 1, inPhase, 1), rows.window(g, P, 0)));
  }
}

// Step i at one of the ends of the record, where some sections have no
// sample yet or none left. The rows stay at phase 0: a push shifts its row.
template <class Shape, int G>
void edgeStep(const SectionTerms* terms, PassRows<G, Shape::kDepth>& rows, float* x, int32_t n, int32_t i) {
  constexpr int W = Shape::kDepth;
  auto push = [&rows](int r, double value) {
    for (int j = W; j > 0; --j) rows.v[r][j] = rows.v[r][j - 1];
    rows.v[r][0] = value;
  };
  if (i < n) push(0, x[i]);
  // Section g works on sample i - (g - 1), when that lies in 0 ... n-1.
  const int first = i - n + 2 > 1 ? static_cast<int>(i - n + 2) : 1;
  const int last = i + 1 < G ? static_cast<int>(i + 1) : G;
  double out[static_cast<size_t>(G + 1)] = {};
  updateSections<Shape, G, 0, 0>(terms, rows, first, last, out);
  for (int g = first; g <= last; ++g) push(g, out[g]);
  if (last == G) x[i - (G - 1)] = toFloat(out[G]);
}

// Step i inside the record, every section busy, with the rings at phase P:
// each push overwrites its row's oldest slot, no values move.
template <class Shape, int G, int P>
inline void ringStep(const SectionTerms* terms, PassRows<G, Shape::kDepth>& rows, float* x, int32_t i) {
  constexpr int kOldest = PassRows<G, Shape::kDepth>::slot(P, Shape::kDepth);
  rows.v[0][kOldest] = x[i];
  double out[static_cast<size_t>(G + 1)];
  updateSections<Shape, G, P, P + 1>(terms, rows, 1, G, out);
  for (int g = 1; g <= G; ++g) rows.v[g][kOldest] = out[g];
  x[i - (G - 1)] = toFloat(out[G]);
}

// One step per phase from i on: W + 1 steps, which bring the rings back to phase 0.
template <class Shape, int G, int... P>
inline void ringRound(const SectionTerms* terms, PassRows<G, Shape::kDepth>& rows, float* x, int32_t i,
                      std::integer_sequence<int, P...>) {
  (ringStep<Shape, G, P>(terms, rows, x, i + P), ...);
}

// One pass of the G sections terms[0 ... G-1] over x[0 ... n-1], in place.
// history[0] is the history of the pass's input, history[g] that of the
// output of its section g. The input row and the inner rows are stored back;
// the output row only when keepOutputRow (the next pass still needs its old
// history and stores it itself).
template <class Shape, int G>
void runGroup(const SectionTerms* terms, HistoryRow* history, bool keepOutputRow, float* x, int32_t n) {
  constexpr int W = Shape::kDepth;
  constexpr int kRound = W + 1;
  PassRows<G, W> rows;
  for (int r = 0; r <= G; ++r) {
    for (int j = 0; j < W; ++j) rows.v[r][j] = history[r][j];
    rows.v[r][W] = 0.0;
  }
  const int32_t steps = n + (G - 1);
  int32_t i = 0;
  for (; i < steps && i < G - 1; ++i) edgeStep<Shape, G>(terms, rows, x, n, i);
  for (; i + kRound <= n; i += kRound)
    ringRound<Shape, G>(terms, rows, x, i, std::make_integer_sequence<int, kRound>{});
  for (; i < steps; ++i) edgeStep<Shape, G>(terms, rows, x, n, i);
  const int kept = keepOutputRow ? G + 1 : G;
  for (int r = 0; r < kept; ++r)
    for (int j = 0; j < W; ++j) history[r][j] = toFloat(rows.v[r][j]);
}

// The ns sections over x[0 ... n-1], kGroup sections per pass.
template <class Shape>
void runCascade(const SectionTerms* terms, HistoryRow* rows, int ns, float* x, int32_t n) {
  for (int k = 0; k < ns;) {
    const int g = ns - k < kGroup ? ns - k : kGroup;
    const bool last = k + g == ns;
    switch (g) {
      case 1: runGroup<Shape, 1>(terms + k, rows + k, last, x, n); break;
      case 2: runGroup<Shape, 2>(terms + k, rows + k, last, x, n); break;
      case 3: runGroup<Shape, 3>(terms + k, rows + k, last, x, n); break;
      default: runGroup<Shape, kGroup>(terms + k, rows + k, last, x, n); break;
    }
    k += g;
  }
}

// One sample through the ns sections, straight from the history rows: the
// plain sample-by-sample order, cheaper than a pass for a single value.
template <class Shape>
float stepCascade(const SectionTerms* terms, HistoryRow* rows, int ns, float x) {
  struct Past {
    const float* row;
    double operator[](int j) const { return row[j]; }
  };
  auto push = [](HistoryRow& row, double value) {
    for (int j = Shape::kDepth - 1; j > 0; --j) row[j] = row[j - 1];
    row[0] = static_cast<float>(value);
  };
  double u = x;
  for (int k = 1; k <= ns; ++k) {
    const double y = roundToFloat(Shape::update(terms[k - 1], u, Past{rows[k - 1]}, Past{rows[k]}));
    push(rows[k - 1], u);
    u = y;
  }
  push(rows[ns], u);
  return static_cast<float>(u);
}

}  // namespace

float designPi() { return spectrum::programPi(); }

bool validSections(int16_t ns) { return ns >= 1 && ns <= kMaxSections; }

void LPDSGN(float fc, float dt, int16_t ns, CoefTable& A, CoefTable& B, CoefTable& C) {
  if (!validSections(ns)) return;
  float om = prewarp(fc, dt);
  for (int k = 1; k <= ns; ++k) {
    const size_t i = static_cast<size_t>(k - 1);
    float g = lowHighCommon(om, poleTerm(ns, k), B[i], C[i]);
    A[i] = toFloat(static_cast<double>(om) * om / g);
  }
}

void HPDSGN(float fc, float dt, int16_t ns, CoefTable& A, CoefTable& B, CoefTable& C) {
  if (!validSections(ns)) return;
  float om = prewarp(fc, dt);
  for (int k = 1; k <= ns; ++k) {
    const size_t i = static_cast<size_t>(k - 1);
    float g = lowHighCommon(om, poleTerm(ns, k), B[i], C[i]);
    A[i] = toFloat(1.0 / g);
  }
}

void BPDSGN(float flo, float fhi, float dt, int16_t ns, CoefTable& A, CoefTable& B, CoefTable& C, CoefTable& D,
            CoefTable& E) {
  if (!validSections(ns)) return;
  float om1 = prewarp(flo, dt), om2 = prewarp(fhi, dt);
  float bw, p, q;
  bandTerms(om1, om2, bw, p, q);
  for (int k = 1; k <= ns; ++k) {
    const size_t i = static_cast<size_t>(k - 1);
    float g = bandCommon(bw, p, q, om1, om2, poleTerm(ns, k), B[i], C[i], D[i], E[i]);
    A[i] = toFloat(static_cast<double>(bw) * bw / g);
  }
}

float BSDSGN(float flo, float fhi, float dt, int16_t ns, CoefTable& A, CoefTable& B, CoefTable& C, CoefTable& D,
             CoefTable& E) {
  if (!validSections(ns)) return 0.0f;
  float om1 = prewarp(flo, dt), om2 = prewarp(fhi, dt);
  float bw, p, q;
  bandTerms(om1, om2, bw, p, q);
  double onePlus = 1.0 + static_cast<double>(om1) * om2;
  float f = toFloat((2.0 * onePlus - 4.0) / onePlus);
  for (int k = 1; k <= ns; ++k) {
    const size_t i = static_cast<size_t>(k - 1);
    float g = bandCommon(bw, p, q, om1, om2, poleTerm(ns, k), B[i], C[i], D[i], E[i]);
    A[i] = toFloat(onePlus * onePlus / g);
  }
  return f;
}

namespace {

/// The roots of the monic polynomial z^n + p[0] z^(n-1) + ... + p[n-1], by the
/// Durand-Kerner iteration in double; n is 2 or 4 here.
std::vector<std::complex<double>> monicRoots(const std::vector<double>& p) {
  const size_t n = p.size();
  std::vector<std::complex<double>> z(n);
  const std::complex<double> seed(0.4, 0.9);  // neither real nor a root of unity
  for (size_t k = 0; k < n; ++k) z[k] = std::pow(seed, static_cast<double>(k));
  auto value = [&p](std::complex<double> x) {
    std::complex<double> v = 1.0;
    for (double c : p) v = v * x + c;
    return v;
  };
  for (int iteration = 0; iteration < 2000; ++iteration) {
    double moved = 0.0;
    for (size_t k = 0; k < n; ++k) {
      std::complex<double> denominator = 1.0;
      for (size_t j = 0; j < n; ++j)
        if (j != k) denominator *= z[k] - z[j];
      if (std::abs(denominator) == 0.0) denominator = 1e-300;
      const std::complex<double> step = value(z[k]) / denominator;
      z[k] -= step;
      moved = std::max(moved, std::abs(step));
    }
    if (moved < 1e-15) break;
  }
  return z;
}

}  // namespace

double largestPoleMagnitude(const Design& d) {
  if (d.kind == Kind::none) return 0.0;
  const bool fourth = d.kind == Kind::bandpass || d.kind == Kind::bandstop;
  double largest = 0.0;
  for (int k = 0; k < d.sections; ++k) {
    const size_t i = static_cast<size_t>(k);
    const std::vector<double> p =
        fourth ? std::vector<double>{d.B[i], d.C[i], d.D[i], d.E[i]} : std::vector<double>{d.B[i], d.C[i]};
    for (const std::complex<double>& root : monicRoots(p)) largest = std::max(largest, std::abs(root));
  }
  return largest;
}

Design design(Kind kind, float fc, float flo, float fhi, int16_t ns, float dt) {
  Design d;
  if (!validSections(ns)) return d;
  switch (kind) {
    case Kind::lowpass: LPDSGN(fc, dt, ns, d.A, d.B, d.C); break;
    case Kind::highpass: HPDSGN(fc, dt, ns, d.A, d.B, d.C); break;
    case Kind::bandpass: BPDSGN(flo, fhi, dt, ns, d.A, d.B, d.C, d.D, d.E); break;
    case Kind::bandstop: d.F = BSDSGN(flo, fhi, dt, ns, d.A, d.B, d.C, d.D, d.E); break;
    case Kind::none: return d;
  }
  d.kind = kind;
  d.sections = ns;
  return d;
}

Cascade::Cascade(const Design& d) : design_(d) {
  const float twoF = 2.0f * d.F;
  const float fSqPlus2 = d.F * d.F + 2.0f;
  for (size_t k = 0; k < static_cast<size_t>(d.sections); ++k)
    terms_[k] = SectionTerms{d.A[k], d.B[k], d.C[k], d.D[k], d.E[k], twoF, fSqPlus2};
}

void Cascade::reset() {
  for (HistoryRow& row : history_)
    for (float& v : row) v = 0.0f;
}

void Cascade::process(float* x, int32_t n) {
  const int ns = design_.sections;
  if (n <= 0 || ns == 0) return;
  switch (design_.kind) {
    case Kind::lowpass: runCascade<LowShape>(terms_.data(), history_, ns, x, n); break;
    case Kind::highpass: runCascade<HighShape>(terms_.data(), history_, ns, x, n); break;
    case Kind::bandpass: runCascade<BandShape>(terms_.data(), history_, ns, x, n); break;
    case Kind::bandstop: runCascade<StopShape>(terms_.data(), history_, ns, x, n); break;
    case Kind::none: break;
  }
}

float Cascade::step(float x) {
  const int ns = design_.sections;
  switch (design_.kind) {
    case Kind::lowpass: return stepCascade<LowShape>(terms_.data(), history_, ns, x);
    case Kind::highpass: return stepCascade<HighShape>(terms_.data(), history_, ns, x);
    case Kind::bandpass: return stepCascade<BandShape>(terms_.data(), history_, ns, x);
    case Kind::bandstop: return stepCascade<StopShape>(terms_.data(), history_, ns, x);
    case Kind::none: break;
  }
  return x;
}

void FILTER(Kind kind, float fc, float flo, float fhi, int16_t ns, float dt, int32_t n, float* x) {
  Cascade cascade(design(kind, fc, flo, fhi, ns, dt));
  cascade.process(x, n);
}

}  // namespace filter
