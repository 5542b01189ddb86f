// The transform stage as a value: units in, the spectra and what is derived
// from them out. At the edge of single precision: sums whose scaled spectra
// no longer fit, and sums whose spectra fit but whose RMS value or Rxy(0) (a
// sum over the bins) does not, are failures of their own kind; a cross
// spectrum whose squares overflow keeps its magnitude and coherence. The
// phase adjustment says where it stopped.
#include "engine/transform_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

namespace {

using spectrum::TransformFailure;

constexpr float kDt = 1000.0f;  // seconds: c = Δt / (2T) is large, Δf = 1 / (N Δt) small

/// The stage input of `records` records of N points (one channel: one pair) for the options.
spectrum::TransformInput stageInput(int16_t channels, spectrum::SpectrumType type, bool coherence, int32_t N) {
  spectrum::RunOptions options;
  options.channels = channels;
  options.spectrumType = type;
  options.coherence = coherence;
  const int16_t records = channels == 1 ? 2 : 1;
  return spectrum::transformInput(options, spectrum::makeConstants(), spectrum::recordLayout(4 * N), kDt, records,
                                  records);
}

/// One unit whose term t adds terms[t] at every bin; its zero-frequency values are 0.
spectrum::TransformSlot unitOf(const spectrum::TransformEngine& engine, const std::vector<float> (&terms)[4]) {
  spectrum::TransformSlot slot;
  engine.sizeSlot(slot, false);
  for (int t = 0; t < 4; ++t)
    if (!slot.terms[t].empty()) slot.terms[t].assign(terms[t].begin(), terms[t].end());
  return slot;
}

TEST(TransformEngineTest, ValuesBeyondSinglePrecisionAreFailuresOfTheirKind) {
  // One channel, one pair of two records: T = 32, c = 1000 / 64 = 15.625, so a
  // term of 1.6E37 scales to 2.5E38 per bin; eight bins sum to 2E39, beyond
  // the float range (3.4E38). Two channels, one record: T = 16, c = 31.25,
  // a term of 8E36 scales to 2.5E38 too. A term of 1E38 scales beyond the
  // range itself. Amplitude: c = 1000 / (2 × 2) = 250, and 1E36 scales to
  // 2.5E38, which has no sum over the bins; 1.6E36 to 4E38, beyond the range.
  constexpr int32_t N = 16, kHalf = 8;
  struct Case {
    const char* what;
    int16_t channels;
    spectrum::SpectrumType type;
    float term;  ///< what the one unit adds to the first sum at every bin
    TransformFailure failure;
  } cases[] = {
      {"one channel, power: RMS", 1, spectrum::SpectrumType::power, 1.6e37f, TransformFailure::derivedNotFinite},
      {"one channel, power: RMS within range", 1, spectrum::SpectrumType::power, 1.6e34f, TransformFailure::none},
      {"one channel, power: the density", 1, spectrum::SpectrumType::power, 1e38f, TransformFailure::spectraNotFinite},
      {"two channels, power: RMS of channel 1", 2, spectrum::SpectrumType::power, 8e36f,
       TransformFailure::derivedNotFinite},
      {"two channels, power: RMS within range", 2, spectrum::SpectrumType::power, 8e33f, TransformFailure::none},
      {"two channels, cross: Rxy(0)", 2, spectrum::SpectrumType::cross, 8e36f, TransformFailure::derivedNotFinite},
      {"two channels, cross: the co-spectrum", 2, spectrum::SpectrumType::cross, 1e38f,
       TransformFailure::spectraNotFinite},
      {"one channel, amplitude: no sum over the bins", 1, spectrum::SpectrumType::amplitude, 1e36f,
       TransformFailure::none},
      {"one channel, amplitude: the amplitude", 1, spectrum::SpectrumType::amplitude, 1.6e36f,
       TransformFailure::spectraNotFinite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spectrum::TransformEngine engine(stageInput(c.channels, c.type, false, N));
    ASSERT_EQ(engine.units(), 1);
    const std::vector<float> terms[4] = {std::vector<float>(kHalf, c.term), std::vector<float>(kHalf, 0.0f)};
    engine.add(unitOf(engine, terms));
    const spectrum::TransformOutcome outcome = engine.finish();
    EXPECT_EQ(outcome.failure, c.failure);
  }
}

TEST(TransformEngineTest, PowerOfOneChannelJoinsBothPartsAndDerivesItsRms) {
  // One pair: terms 2 (real part) and 6 (imaginary part) at every bin of 8;
  // c = 15.625, so G = 15.625 × 8 = 125 at every bin, Δf = 1 / 16000 Hz,
  // RMS = √(8 × 125 / 16000) = 0.25; one record in the average: error 1 / √2.
  constexpr int32_t N = 16, kHalf = 8;
  spectrum::TransformEngine engine(stageInput(1, spectrum::SpectrumType::power, false, N));
  const std::vector<float> terms[4] = {std::vector<float>(kHalf, 2.0f), std::vector<float>(kHalf, 6.0f)};
  engine.add(unitOf(engine, terms));
  const spectrum::TransformOutcome outcome = engine.finish();
  ASSERT_EQ(outcome.failure, TransformFailure::none);
  const auto& power = std::get<spectrum::PowerSpectra>(outcome.spectra);
  ASSERT_EQ(power.density[0].size(), static_cast<size_t>(kHalf));
  for (float g : power.density[0]) EXPECT_FLOAT_EQ(g, 125.0f);
  EXPECT_FLOAT_EQ(power.axis.df, 1.0f / 16000.0f);
  EXPECT_FLOAT_EQ(power.rms[0], 0.25f);
  EXPECT_FLOAT_EQ(power.randomError, 1.0f / std::sqrt(2.0f));
}

TEST(TransformEngineTest, ACrossSpectrumWhoseSquaresOverflowKeepsItsMagnitudeAndCoherence) {
  // One record of two channels: c = 1000 / 32 = 31.25. Co-spectrum and both
  // autospectra 1E20 at every bin, quadrature 0: |G| = 1E20 (its square,
  // 1E40, is beyond single precision) and γ² = 1E40 / (1E20 · 1E20) = 1.
  constexpr int32_t N = 16, kHalf = 8;
  spectrum::TransformEngine engine(stageInput(2, spectrum::SpectrumType::cross, true, N));
  const std::vector<float> sum(kHalf, 1e20f / 31.25f), zero(kHalf, 0.0f);
  const std::vector<float> terms[4] = {sum, zero, sum, sum};
  engine.add(unitOf(engine, terms));
  const spectrum::TransformOutcome outcome = engine.finish();
  ASSERT_EQ(outcome.failure, TransformFailure::none);
  const auto& cross = std::get<spectrum::CrossSpectra>(outcome.spectra);
  for (int32_t k = 1; k <= kHalf; ++k) {
    SCOPED_TRACE("bin " + std::to_string(k));
    const size_t at = static_cast<size_t>(k - 1);
    EXPECT_NEAR(cross.magnitude[at], 1e20, 1e15);
    EXPECT_EQ(cross.phase[at], 0.0f);
    EXPECT_NEAR(cross.coherenceFunction[at], 1.0, 1e-6);
  }
}

TEST(TransformEngineTest, ThePhaseAdjustmentSaysWhereItStopped) {
  // Co-spectrum 1, quadrature 0, autospectra 1 (γ² = 1, no phase error) up
  // to bin `coherentTo`, 1000 beyond (γ² = 1E-6: a phase deviation of about
  // 40000 degrees). The windowed mean of bins K - 3 … K + 3 passes 70 degrees
  // at the first K whose window reaches an incoherent bin: K = coherentTo - 2,
  // never below the first bin that may move, 8. Half of 4 bins is too few for the window.
  struct Case {
    int32_t N;
    int32_t coherentTo;
    bool adjusted;
    int32_t stop;
  } cases[] = {
      {32, 16, true, 0},
      {32, 13, true, 11},
      {32, 5, true, 8},
      {8, 4, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("N " + std::to_string(c.N) + ", coherent to bin " + std::to_string(c.coherentTo));
    spectrum::TransformEngine engine(stageInput(2, spectrum::SpectrumType::cross, true, c.N));
    const size_t half = static_cast<size_t>(c.N / 2);
    std::vector<float> autos(half, 1000.0f / 31.25f);
    for (int32_t k = 1; k <= c.coherentTo && k <= c.N / 2; ++k) autos[static_cast<size_t>(k - 1)] = 1.0f / 31.25f;
    const std::vector<float> co(half, 1.0f / 31.25f);
    const std::vector<float> terms[4] = {co, std::vector<float>(half, 0.0f), autos, autos};
    engine.add(unitOf(engine, terms));
    const spectrum::TransformOutcome outcome = engine.finish();
    ASSERT_EQ(outcome.failure, TransformFailure::none);
    const auto& cross = std::get<spectrum::CrossSpectra>(outcome.spectra);
    EXPECT_EQ(cross.phaseAdjusted, c.adjusted);
    EXPECT_EQ(cross.adjustmentStop, c.stop);
  }
}

}  // namespace
