#include "filter.h"

#include <cmath>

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
float bandCommon(float bw, float p, float q, float om1, float om2, float c, float& b,
                 float& cc, float& d, float& e) {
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
// Section updates: the right-hand side in double, in the written order; the
// caller stores the result as float. u and y are rows of the state table,
// the last used column holding the current sample.

// Lowpass: A [u(t) + 2u(t-1) + u(t-2)] - B y(t-1) - C y(t-2).
float lowSection(float a, float b, float c, const float* u, const float* y) {
  double v = static_cast<double>(a) * ((static_cast<double>(u[2]) + 2.0 * u[1]) + u[0]) -
             static_cast<double>(b) * y[1] - static_cast<double>(c) * y[0];
  return toFloat(v);
}

// Highpass: A [u(t) - 2u(t-1) + u(t-2)] - B y(t-1) - C y(t-2).
float highSection(float a, float b, float c, const float* u, const float* y) {
  double v = static_cast<double>(a) * ((static_cast<double>(u[2]) - 2.0 * u[1]) + u[0]) -
             static_cast<double>(b) * y[1] - static_cast<double>(c) * y[0];
  return toFloat(v);
}

// Band-pass: A [u(t) - 2u(t-2) + u(t-4)] - B y(t-1) - C y(t-2) - D y(t-3) - E y(t-4).
float bandSection(float a, float b, float c, float d, float e, const float* u,
                  const float* y) {
  double v = static_cast<double>(a) * ((static_cast<double>(u[4]) - 2.0 * u[2]) + u[0]) -
             static_cast<double>(b) * y[3] - static_cast<double>(c) * y[2] -
             static_cast<double>(d) * y[1] - static_cast<double>(e) * y[0];
  return toFloat(v);
}

// Bandstop: A [u(t) + 2F u(t-1) + (F^2+2) u(t-2) + 2F u(t-3) + u(t-4)]
//           - B y(t-1) - C y(t-2) - D y(t-3) - E y(t-4).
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

// The sections a design fills: ns, kept within the coefficient tables.
int sectionCount(int16_t ns) { return ns < 0 ? 0 : ns > kMaxSections ? kMaxSections : ns; }

// Moves every row of the first rows of w one column back (columns 0 ... width-1).
void shiftHistory(float (*w)[5], int rows, int width) {
  for (int r = 0; r < rows; ++r)
    for (int j = 0; j + 1 < width; ++j) w[r][j] = w[r][j + 1];
}

}  // namespace

float designPi() { return toFloat(std::asin(1.0) * 2.0); }

void LPDSGN(float fc, float dt, int16_t ns, CoefTable& A, CoefTable& B, CoefTable& C) {
  float om = prewarp(fc, dt);
  for (int k = 1; k <= sectionCount(ns); ++k) {
    float g = lowHighCommon(om, poleTerm(ns, k), B[k - 1], C[k - 1]);
    A[k - 1] = toFloat(static_cast<double>(om) * om / g);
  }
}

void HPDSGN(float fc, float dt, int16_t ns, CoefTable& A, CoefTable& B, CoefTable& C) {
  float om = prewarp(fc, dt);
  for (int k = 1; k <= sectionCount(ns); ++k) {
    float g = lowHighCommon(om, poleTerm(ns, k), B[k - 1], C[k - 1]);
    A[k - 1] = toFloat(1.0 / g);
  }
}

void BPDSGN(float flo, float fhi, float dt, int16_t ns, CoefTable& A, CoefTable& B,
            CoefTable& C, CoefTable& D, CoefTable& E) {
  float om1 = prewarp(flo, dt), om2 = prewarp(fhi, dt);
  float bw, p, q;
  bandTerms(om1, om2, bw, p, q);
  for (int k = 1; k <= sectionCount(ns); ++k) {
    float g = bandCommon(bw, p, q, om1, om2, poleTerm(ns, k), B[k - 1], C[k - 1], D[k - 1],
                         E[k - 1]);
    A[k - 1] = toFloat(static_cast<double>(bw) * bw / g);
  }
}

float BSDSGN(float flo, float fhi, float dt, int16_t ns, CoefTable& A, CoefTable& B,
             CoefTable& C, CoefTable& D, CoefTable& E) {
  float om1 = prewarp(flo, dt), om2 = prewarp(fhi, dt);
  float bw, p, q;
  bandTerms(om1, om2, bw, p, q);
  double onePlus = 1.0 + static_cast<double>(om1) * om2;
  float f = toFloat((2.0 * onePlus - 4.0) / onePlus);
  for (int k = 1; k <= sectionCount(ns); ++k) {
    float g = bandCommon(bw, p, q, om1, om2, poleTerm(ns, k), B[k - 1], C[k - 1], D[k - 1],
                         E[k - 1]);
    A[k - 1] = toFloat(onePlus * onePlus / g);
  }
  return f;
}

void FILTER(char letter, float fc, float flo, float fhi, int16_t ns, float dt, int32_t n,
            float* x) {
  if (letter != 'L' && letter != 'H' && letter != 'B' && letter != 'S') return;
  if (ns < 0 || ns > kMaxSections) return;  // outside the state table: left unfiltered
  float w[kMaxSections + 1][5] = {};
  CoefTable a{}, b{}, c{}, d{}, e{};
  float f = 0.0f;
  const int width = (letter == 'L' || letter == 'H') ? 3 : 5;
  const int cur = width - 1;  // column of the current sample
  switch (letter) {
    case 'L': LPDSGN(fc, dt, ns, a, b, c); break;
    case 'H': HPDSGN(fc, dt, ns, a, b, c); break;
    case 'B': BPDSGN(flo, fhi, dt, ns, a, b, c, d, e); break;
    default: f = BSDSGN(flo, fhi, dt, ns, a, b, c, d, e); break;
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
    x[t] = w[ns][cur];  // the shift leaves the current column in place
  }
}

BandpassCascade::BandpassCascade(float flo, float fhi, float dt, int16_t ns)
    : ns_(static_cast<int16_t>(sectionCount(ns))) {
  BPDSGN(flo, fhi, dt, ns_, a_, b_, c_, d_, e_);
}

float BandpassCascade::step(float x) {
  h_[0][4] = x;
  for (int k = 1; k <= ns_; ++k)
    h_[k][4] = bandSection(a_[k - 1], b_[k - 1], c_[k - 1], d_[k - 1], e_[k - 1], h_[k - 1],
                           h_[k]);
  float out = h_[ns_][4];
  shiftHistory(h_, ns_ + 1, 5);
  return out;
}

}  // namespace filter
