// The chi-square and normal quantiles: the incomplete gamma function and a
// bracketed Newton iteration.
#include "engine/chi_square.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace spectrum::engine {

namespace {

constexpr double kSeriesTolerance = 1.0e-15;
constexpr int kMaxTerms = 100000;

// exp(-x + a ln x - ln Gamma(a)): the factor both expansions of P share.
double gammaPrefactor(double a, double x) { return std::exp(-x + a * std::log(x) - std::lgamma(a)); }

// P(a, x) = x^a e^-x / Gamma(a) * sum_n x^n / (a (a + 1) ... (a + n)).
double lowerGammaSeries(double a, double x) {
  double term = 1.0 / a;
  double sum = term;
  for (int n = 1; n < kMaxTerms; ++n) {
    term *= x / (a + n);
    sum += term;
    if (std::fabs(term) < std::fabs(sum) * kSeriesTolerance) break;
  }
  return sum * gammaPrefactor(a, x);
}

// Q(a, x) = x^a e^-x / Gamma(a) * 1 / (x + 1 - a - 1 (1 - a) / (x + 3 - a - 2 (2 - a) / (x + 5 - a - ...))).
double upperGammaFraction(double a, double x) {
  const double tiny = std::numeric_limits<double>::min() / kSeriesTolerance;
  double b = x + 1.0 - a;
  double c = 1.0 / tiny;
  double d = 1.0 / b;
  double h = d;
  for (int i = 1; i < kMaxTerms; ++i) {
    const double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1.0) < kSeriesTolerance) break;
  }
  return gammaPrefactor(a, x) * h;
}

// The root of the increasing f(x) = p inside [lo, hi], from x: Newton steps
// with the derivative dfdx, a bisection wherever a step leaves the bracket.
template <class F, class Dfdx>
double solveIncreasing(F f, Dfdx dfdx, double p, double lo, double hi, double x, double tolerance) {
  for (int i = 0; i < 200; ++i) {
    const double value = f(x) - p;
    if (value < 0.0)
      lo = x;
    else
      hi = x;
    const double slope = dfdx(x);
    double next = slope > 0.0 ? x - value / slope : 0.5 * (lo + hi);
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    if (std::fabs(next - x) <= tolerance * std::fabs(next) || hi - lo <= tolerance * std::fabs(hi)) return next;
    x = next;
  }
  return x;
}

}  // namespace

double regularizedLowerGamma(double a, double x) {
  if (!(a > 0.0) || !(x >= 0.0)) throw std::invalid_argument("incomplete gamma outside a > 0, x >= 0");
  if (x == 0.0) return 0.0;
  if (x < a + 1.0) return lowerGammaSeries(a, x);
  return 1.0 - upperGammaFraction(a, x);
}

double normalQuantile(double p) {
  if (!(p > 0.0 && p < 1.0)) throw std::invalid_argument("normal quantile outside 0 < p < 1");
  const double root2 = std::sqrt(2.0);
  const double rootTwoPi = std::sqrt(2.0 * std::acos(-1.0));
  auto cdf = [&](double z) { return 0.5 * std::erfc(-z / root2); };
  auto pdf = [&](double z) { return std::exp(-0.5 * z * z) / rootTwoPi; };
  return solveIncreasing(cdf, pdf, p, -40.0, 40.0, 0.0, 1.0e-13);
}

double chiSquareQuantile(double p, double nu) {
  if (!(p > 0.0 && p < 1.0)) throw std::invalid_argument("chi-square quantile outside 0 < p < 1");
  if (!(nu > 0.0) || !std::isfinite(nu)) throw std::invalid_argument("chi-square degrees of freedom not positive");
  const double a = 0.5 * nu;
  const double z = normalQuantile(p);
  const double c = 2.0 / (9.0 * nu);
  const double cube = 1.0 - c + z * std::sqrt(c);
  double x = nu * cube * cube * cube;
  // Small nu and p: P(a, x / 2) is about (x / 2)^a / Gamma(a + 1).
  if (!(x > 0.0)) x = 2.0 * std::exp((std::log(p) + std::lgamma(a + 1.0)) / a);
  auto cdf = [&](double v) { return regularizedLowerGamma(a, 0.5 * v); };
  auto pdf = [&](double v) { return v > 0.0 ? 0.5 * gammaPrefactor(a, 0.5 * v) / (0.5 * v) : 0.0; };
  double hi = 2.0 * x + nu + 10.0;
  while (cdf(hi) < p) hi *= 2.0;
  return solveIncreasing(cdf, pdf, p, 0.0, hi, x, 1.0e-13);
}

}  // namespace spectrum::engine
