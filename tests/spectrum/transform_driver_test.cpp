// The transform stage at the edge of single precision: sums whose scaled
// spectra still fit, but whose RMS value or Rxy(0) (a sum over the bins) does
// not, are refused for one and two channels; a cross spectrum whose squares
// overflow keeps its magnitude and coherence.
#include "transform_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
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

// The blank-separated numbers of each CR LF line of a listing.
std::vector<std::vector<double>> listingColumns(const std::string& bytes) {
  std::vector<std::vector<double>> rows;
  size_t start = 0;
  for (size_t end = bytes.find("\r\n"); end != std::string::npos; start = end + 2, end = bytes.find("\r\n", start)) {
    std::istringstream words(bytes.substr(start, end - start));
    std::vector<double> row;
    for (std::string word; words >> word;) row.push_back(word[0] == '*' ? -1.0 : std::strtod(word.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

TEST(TransformDriverTest, ACrossSpectrumWhoseSquaresOverflowKeepsItsMagnitudeAndCoherence) {
  // One record of two channels: c = 1000 / 32 = 31.25. Co-spectrum and both
  // autospectra 1E20 at every bin, quadrature 0: |G| = 1E20 (its square,
  // 1E40, is beyond single precision) and γ² = 1E40 / (1E20 · 1E20) = 1.
  testsupport::TempDir dir;
  spectrum::RunOptions options;
  options.channels = 2;
  options.spectrumType = spectrum::SpectrumType::cross;
  options.coherence = true;
  const spectrum::TransformInput in =
      spectrum::transformInput(options, spectrum::makeConstants(), spectrum::recordLayout(4 * N), kDt, 1, 1);
  spectrum::FileNames names;
  names.DNAME = names::pad("A001.DAT");
  names.listing = names::pad(dir.file("A001C.PRN"));
  names.errorListing = names::pad(dir.file("A001E.PRN"));
  spectrum::resolveHostPaths(names);
  std::vector<float> arrays[5];
  for (std::vector<float>& a : arrays) a.assign(N, 0.0f);
  spectrum::TransformDriver transform(in, names,
                                      spectrum::SpectrumArrays{arrays[0].data(), arrays[1].data(), arrays[2].data(),
                                                               arrays[3].data(), arrays[4].data()});
  spectrum::TransformSlot slot;
  transform.sizeSlot(slot, false);
  const float sum = 1e20f / 31.25f;
  for (int t : {0, 2, 3}) slot.terms[t].assign(kHalf, sum);
  slot.terms[1].assign(kHalf, 0.0f);
  transform.add(slot);
  testing::internal::CaptureStdout();
  const spectrum::TransformResult result = transform.finish();
  console::out().flush();
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_EQ(result.status, 0) << console;
  const auto rows = listingColumns(testsupport::readFile(dir.file("A001C.PRN")));
  ASSERT_EQ(rows.size(), 2u + kHalf);
  for (int32_t k = 1; k <= kHalf; ++k) {
    SCOPED_TRACE("bin " + std::to_string(k));
    const std::vector<double>& c = rows[static_cast<size_t>(k + 1)];
    ASSERT_EQ(c.size(), 7u);
    EXPECT_NEAR(c[2], 1e20, 1e15);  // |G|, G15.5
    EXPECT_NEAR(c[3], 20.0, 1e-5);  // its logarithm
    EXPECT_NEAR(c[6], 1.0, 1e-4);   // γ²
  }
}

}  // namespace
