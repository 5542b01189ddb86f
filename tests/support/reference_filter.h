// The former FILTER, kept as the oracle of the filter tests and the yardstick
// of the filter benchmark: it designed the sections for every record, kept a
// 21 x 5 state table, shifted it after every sample and chose the section
// equation per sample and section. It designs with the shipped routines.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/filter.h"

namespace reference {

using filter::CoefTable;
using filter::kMaxSections;

// Filters a record in place through a cascade of second-order or fourth-order sections, each sum
// formed in double and rounded once to float. Row 0 of the state table holds the input and row k
// the output of section k, oldest value first, so each section reads the row above as u and its
// own past as y. A sample passes all sections before the histories shift, since every section
// needs its input and its past outputs aligned in time.
inline float toFloat(double v) { return static_cast<float>(v); }

inline float lowSection(float a, float b, float c, const float* u, const float* y) {
  double v = static_cast<double>(a) * ((static_cast<double>(u[2]) + 2.0 * u[1]) + u[0]) -
             static_cast<double>(b) * y[1] - static_cast<double>(c) * y[0];
  return toFloat(v);
}

inline float highSection(float a, float b, float c, const float* u, const float* y) {
  double v = static_cast<double>(a) * ((static_cast<double>(u[2]) - 2.0 * u[1]) + u[0]) -
             static_cast<double>(b) * y[1] - static_cast<double>(c) * y[0];
  return toFloat(v);
}

inline float bandSection(float a, float b, float c, float d, float e, const float* u, const float* y) {
  double v = static_cast<double>(a) * ((static_cast<double>(u[4]) - 2.0 * u[2]) + u[0]) -
             static_cast<double>(b) * y[3] - static_cast<double>(c) * y[2] - static_cast<double>(d) * y[1] -
             static_cast<double>(e) * y[0];
  return toFloat(v);
}

// The bracket is the square of 1 + f z + z^2, with z a delay of one sample: its coefficients are
// 1, 2f, f^2 + 2, 2f, 1, or 1, 2, 3, 2, 1 for f = 1.
inline float stopSection(float a, float b, float c, float d, float e, float twoF, float fSqPlus2, const float* u,
                         const float* y) {
  double tf = twoF;
  double bracket =
      (((static_cast<double>(u[4]) + tf * u[3]) + static_cast<double>(fSqPlus2) * u[2]) + tf * u[1]) + u[0];
  double v = static_cast<double>(a) * bracket - static_cast<double>(b) * y[3] - static_cast<double>(c) * y[2] -
             static_cast<double>(d) * y[1] - static_cast<double>(e) * y[0];
  return toFloat(v);
}

inline void shiftHistory(float (*w)[5], int rows, int width) {
  for (int r = 0; r < rows; ++r)
    for (int j = 0; j + 1 < width; ++j) w[r][j] = w[r][j + 1];
}

inline void referenceFilter(filter::Kind kind, float fc, float flo, float fhi, int16_t ns, float dt, int32_t n,
                            float* x) {
  using filter::Kind;
  using filter::kMaxSections;
  if (kind == Kind::none) return;
  if (ns < 0 || ns > kMaxSections) return;
  // Zeroed on each call, so a record starts from rest and nothing carries over from the one
  // before.
  float w[kMaxSections + 1][5] = {};
  CoefTable a{}, b{}, c{}, d{}, e{};
  float f = 0.0f;
  const int width = (kind == Kind::lowpass || kind == Kind::highpass) ? 3 : 5;
  const int cur = width - 1;
  switch (kind) {
    case Kind::lowpass: filter::LPDSGN(fc, dt, ns, a, b, c); break;
    case Kind::highpass: filter::HPDSGN(fc, dt, ns, a, b, c); break;
    case Kind::bandpass: filter::BPDSGN(flo, fhi, dt, ns, a, b, c, d, e); break;
    default: f = filter::BSDSGN(flo, fhi, dt, ns, a, b, c, d, e); break;
  }
  // Both are rounded to float before stopSection widens them; forming them in double could change
  // the last bits of the output.
  const float twoF = 2.0f * f;
  const float fSqPlus2 = f * f + 2.0f;
  for (int32_t t = 0; t < n; ++t) {
    w[0][cur] = x[t];
    for (int k = 1; k <= ns; ++k) {
      const float* u = w[k - 1];
      const float* y = w[k];
      const int s = k - 1;
      float out;
      switch (kind) {
        case Kind::lowpass: out = lowSection(a[s], b[s], c[s], u, y); break;
        case Kind::highpass: out = highSection(a[s], b[s], c[s], u, y); break;
        case Kind::bandpass: out = bandSection(a[s], b[s], c[s], d[s], e[s], u, y); break;
        default: out = stopSection(a[s], b[s], c[s], d[s], e[s], twoF, fSqPlus2, u, y); break;
      }
      w[k][cur] = out;
    }
    shiftHistory(w, ns + 1, width);
    // The shift leaves the last column in place, so the newest output is still there. With ns = 0
    // this is row 0 and the sample returns unchanged.
    x[t] = w[ns][cur];
  }
}

}  // namespace reference
