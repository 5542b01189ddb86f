/*
 * Computes the weights of a data window in single precision, with a factor that makes up for the
 * mean square the weights take away, and applies both to records. window_weights takes each value
 * from weight and sums the squares for the factor; the taper functions then multiply samples by
 * weight and factor. The Tukey end length is passed in, so tukey_length has to be called before
 * window_weights for that window. Nothing is kept between calls, and the caller provides the
 * arrays.
 */
#include "window.h"

#include <cmath>

namespace spectrum {

namespace {

// The cosine is taken in double and rounded once to float, while the arithmetic around it stays in
// float; changing either can alter the last bits of the weights.
float float_cos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float float_sqrt(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }

// Four-term cosine sum a0 - a1 cos(X/R) + a2 cos(2X/R) - a3 cos(3X/R), X = 2 pi T.
float cosine_sum(float a0, float a1, float a2, float a3, float two_pi, float t, float r) {
  const float x = two_pi * t;
  return a0 - a1 * float_cos(x / r) + a2 * float_cos((2.0f * x) / r) -
         a3 * float_cos((3.0f * x) / r);
}

// Weight of sample i (1-based) of window `letter`; t = i - 1, r = n - 1 as floats.
float weight(char letter, int32_t i, int32_t n, int32_t tukey_m, float pi, float t, float r) {
  const float two_pi = 2.0f * pi;
  const float h = r / 2.0f;
  switch (letter) {
    case 'H':
      return (1.0f - float_cos((two_pi * t) / r)) / 2.0f;
    case 'P':
      return 1.0f - std::fabs(t - h) / h;
    case 'W': {
      const float q = (t - h) / h;
      return 1.0f - q * q;
    }
    case 'T':
      if (i <= tukey_m || i > n - tukey_m) {
        // Ten pi over the record makes five full cosine periods, so each tapered end covers about
        // half a period: with n = 101 and r = 100 the weight is 0 at t = 0, 0.5 at t = 5 and 0
        // again at t = 100.
        const float ten_pi = 10.0f * pi;
        return (1.0f - float_cos((ten_pi * t) / r)) / 2.0f;
      }
      return 1.0f;
    case 'S':
      return cosine_sum(0.355768f, 0.487396f, 0.144232f, 0.012604f, two_pi, t, r);
    case 'D':
      return cosine_sum(0.3125f, 0.46875f, 0.1875f, 0.03125f, two_pi, t, r);
    default:
      return 1.0f;
  }
}

}  // namespace

bool is_window_letter(char letter) { return window_name(letter)[0] != '\0'; }

const char* window_name(char letter) {
  switch (letter) {
    case 'H': return "Hanning";
    case 'P': return "Parzen";
    case 'T': return "Tukey";
    case 'W': return "Welch";
    case 'S': return "Min Side Lobe";
    case 'D': return "Max Decay";
    default: return "";
  }
}

int32_t tukey_length(int32_t n) {
  return static_cast<int32_t>(static_cast<float>(n) / 10.0f);
}

float window_weights(char letter, int32_t n, int32_t tukey_m, float pi, float* wt) {
  if (n <= 1) {
    // With one value R = N - 1 is zero and every formula divides by it.
    if (n == 1) wt[0] = 1.0f;
    return 1.0f;
  }
  float sum = 0.0f;
  const float r = static_cast<float>(n - 1);
  for (int32_t i = 1; i <= n; ++i) {
    const float t = static_cast<float>(i - 1);
    const float w = weight(letter, i, n, tukey_m, pi, t, r);
    wt[i - 1] = w;
    sum = sum + w * w;
  }
  // For P with n = 5 the weights 0, 0.5, 1, 0.5, 0 have squares summing to 1.5, a mean of 0.3 and
  // so a factor of about 1.826.
  return float_sqrt(1.0f / (sum / static_cast<float>(n)));
}

void taper_record(float* x, const float* wt, float wnorm, int32_t n) {
  for (int32_t i = 0; i < n; ++i) x[i] = wt[i] * x[i] * wnorm;
}

void taper_open_segment(const float* x, float* xo, const float* wt, float wnorm,
                        int32_t half) {
  for (int32_t i = 0; i < half; ++i) xo[i] = x[half + i] * wt[i] * wnorm;
}

// Needs the next record still untapered, or its samples would be weighted twice. With n = 8 and
// half = 4, x[0] to x[3] go to xo[4] to xo[7] and leave the opened half alone.
void taper_close_segment(const float* x, float* xo, const float* wt, float wnorm,
                         int32_t n, int32_t half) {
  for (int32_t i = half; i < n; ++i) xo[i] = x[i - half] * wt[i] * wnorm;
}

int32_t tapered_record_count(int16_t n, bool overlap) {
  return overlap ? 2 * static_cast<int32_t>(n) : static_cast<int32_t>(n);
}

std::vector<TaperSegment> taper_plan(int16_t n, bool overlap) {
  std::vector<TaperSegment> plan;
  // The 32-bit counter lets the loop end at n = 32767, where a 16-bit one could not pass n. With
  // overlap the last segment wraps to record 1, so n = 1 gives (1,0), (1,1).
  for (int32_t j = 1; j <= n; ++j) {
    const auto record = static_cast<int16_t>(j);
    plan.push_back({record, 0});
    if (overlap) plan.push_back({record, static_cast<int16_t>(j < n ? j + 1 : 1)});
  }
  return plan;
}

}  // namespace spectrum
