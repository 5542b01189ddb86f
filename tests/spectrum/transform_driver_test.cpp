// The transform stage's refusal of results that are no longer finite: sums
// whose scaled spectra still fit in single precision, but whose RMS value or
// Rxy(0) (a sum over the bins) does not, for one and two channels.
#include "transform_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console.h"
#include "names.h"
#include "run_program.h"

namespace {

constexpr int32_t N = 16, kHalf = 8;
constexpr float kDt = 1000.0f;  // seconds: c = Δt / (2T) is large, Δf = 1 / (N Δt) small

struct Case {
  const char* what;
  int16_t channels;
  spectrum::SpectrumType type;
  float term;  ///< what the one unit adds to the first sum at every bin
  bool refused;
};

TEST(TransformDriverTest, DerivedValuesBeyondSinglePrecisionAreRefused) {
  // One channel, one pair of two records: T = 32, c = 1000 / 64 = 15.625, so a
  // term of 1.6E37 scales to 2.5E38 per bin; eight bins sum to 2E39, beyond
  // the float range (3.4E38). Two channels, one record: T = 16, c = 31.25,
  // a term of 8E36 scales to 2.5E38 too.
  const Case cases[] = {
      {"one channel, power: RMS", 1, spectrum::SpectrumType::power, 1.6e37f, true},
      {"one channel, power: RMS within range", 1, spectrum::SpectrumType::power, 1.6e34f, false},
      {"two channels, power: RMS of channel 1", 2, spectrum::SpectrumType::power, 8e36f, true},
      {"two channels, power: RMS within range", 2, spectrum::SpectrumType::power, 8e33f, false},
      {"two channels, cross: Rxy(0)", 2, spectrum::SpectrumType::cross, 8e36f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    spectrum::RunOptions options;
    options.channels = c.channels;
    options.spectrumType = c.type;
    const spectrum::TransformInput in =
        spectrum::transformInput(options, spectrum::makeConstants(), spectrum::recordLayout(4 * N), kDt,
                                 c.channels == 1 ? 2 : 1, c.channels == 1 ? 2 : 1);
    spectrum::FileNames names;
    names.DNAME = names::pad("A001.DAT");
    names.listing = names::pad(dir.file("A001X.PRN"));
    spectrum::resolveHostPaths(names);
    std::vector<float> arrays[5];
    for (std::vector<float>& a : arrays) a.assign(N, 0.0f);
    spectrum::TransformDriver transform(in, names,
                                        spectrum::SpectrumArrays{arrays[0].data(), arrays[1].data(), arrays[2].data(),
                                                                 arrays[3].data(), arrays[4].data()});
    ASSERT_EQ(transform.units(), 1);
    spectrum::TransformSlot slot;
    transform.sizeSlot(slot, false);
    slot.terms[0].assign(kHalf, c.term);
    slot.terms[1].assign(kHalf, 0.0f);
    transform.add(slot);
    testing::internal::CaptureStdout();
    const spectrum::TransformResult result = transform.finish();
    console::out().flush();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result.status, c.refused ? 1 : 0);
    EXPECT_EQ(console.find("The averaged spectra of A001.DAT are not finite;") != std::string::npos, c.refused)
        << console;
    EXPECT_EQ(testsupport::fileExists(dir.file("A001X.PRN")), !c.refused);
  }
}

}  // namespace
