// The straight-line fit, the random errors of the cross-spectral estimates and
// the phase adjustment that follows the cross-spectrum phase across whole turns.
#pragma once

#include <cstdint>

namespace spectrum {

/// Half-width of the phase error window; fit and window cover 2 × NSD + 1 bins.
inline constexpr int32_t NSD = 3;
/// Number of bins in the fit and in the error window.
inline constexpr int32_t kPhaseWindow = 2 * NSD + 1;
/// Windowed mean phase error, in degrees, beyond which the adjustment stops.
inline constexpr float kPhaseErrorLimit = 70.0f;

/// Least-squares straight line y = intercept + slope × x through the points
/// x[0 … n-1], y[0 … n-1], from plain running sums in single precision.
void LINFIT(const float* x, const float* y, int16_t n, float& intercept, float& slope);

/// The random errors of one bin.
struct RandomErrors {
  float magnitude;     ///< of the cross-spectrum magnitude
  float phaseDegrees;  ///< standard deviation of the phase, in degrees
  float coherence;     ///< of the coherence function
};

/// Random errors for coherence `gamma2` over n records; `doubled` (tapering
/// without overlap) multiplies all three by √2. A gamma2 above 1 counts as 1
/// under the roots of 1 − γ²; a gamma2 of 0 gives infinite errors.
RandomErrors randomErrors(float gamma2, int16_t n, bool doubled, float twoPi);

/// The phase p moved by whole turns of twoPi into the band about pred: while
/// p < pred − pi, p = p + twoPi; then while p > pred + pi, p = p − twoPi, each
/// turn in float as written (a phase exactly at an edge stays). A turn that no
/// longer changes p, or a pred that is not finite, ends the turning.
float intoBand(float p, float pred, float pi, float twoPi);

/// Moves P[K-1] (the adjusted phase of bin K, radians) by whole turns of twoPi
/// so that it lies within pi of the line fitted through the adjusted phases
/// of the 7 bins below, for K = 8 … half in order. E[j-1] is the phase
/// standard deviation of bin j in degrees; the mean of E over the bins of
/// K − NSD … K + NSD that exist (1 … half) above 70 degrees stops the
/// adjustment at K. Bins 1 … 7 never move. df is the bin spacing.
/// Returns false, moving nothing, when half is below 2 × NSD + 2. With
/// stoppedAt, the bin K whose phase error stopped the adjustment, or 0 when
/// it went on to half.
bool adjustPhase(float* P, const float* E, int32_t half, float df, float pi, float twoPi, int32_t* stoppedAt = nullptr);

/// For the continuous mode's estimates, before adjustPhase: bins 2 … 7
/// (P[1] … P[6]), which the first fit runs through and adjustPhase never
/// moves, each moved by whole turns within pi of the bin below (intoBand),
/// so that a phase that turns already within them (a delay of more than
/// about 1 / (14 df)) is followed from the start rather than left 2 pi off
/// from bin 7 on. Nothing moves when half is below 8 or the mean phase error
/// of bins 1 … 7 exceeds the limit of 70 degrees.
void followFirstBins(float* P, const float* E, int32_t half, float pi, float twoPi);

}  // namespace spectrum
