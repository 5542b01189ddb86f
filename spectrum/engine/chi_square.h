// Quantiles of the chi-square and the standard normal distributions, for
// the confidence bounds of the continuous mode's estimates.
#pragma once

namespace spectrum::engine {

/// The regularised lower incomplete gamma function P(a, x) =
/// gamma(a, x) / Gamma(a), a > 0, x >= 0: its power series below x = a + 1,
/// else 1 - Q(a, x) from Q's continued fraction (modified Lentz), in double
/// to a relative 1e-15.
double regularizedLowerGamma(double a, double x);

/// The p-quantile of the chi-square distribution of nu degrees of freedom
/// (nu > 0, not necessarily whole; 0 < p < 1): the x with
/// P(nu / 2, x / 2) = p. Started from the Wilson-Hilferty approximation
/// nu (1 - 2/(9 nu) + z sqrt(2/(9 nu)))^3 (z the normal p-quantile), or
/// where that is not positive from the leading term of P's series, then
/// refined by Newton's method on P inside a bracket that bisection keeps,
/// to a relative 1e-13. Throws std::invalid_argument outside those ranges.
double chiSquareQuantile(double p, double nu);

/// The p-quantile z of the standard normal distribution, 0 < p < 1:
/// Newton's method on 0.5 erfc(-z / sqrt 2) = p inside a bracket, to 1e-13.
double normalQuantile(double p);

}  // namespace spectrum::engine
