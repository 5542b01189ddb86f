// noisegen end to end.
//
// The dialogue with its refusals, the banner and
// progress lines, the file header, and the samples, compared bit for bit
// with a reference that follows the generator, band-pass design and filter
// step as written, one statement per step.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_bytes.h"

namespace {

using namespace testsupport;

// ---------------------------------------------------------------------------
// Reference noise file, written from the description of the generator and of
// the shaping filter, kept apart from the program's own code.

struct RefGenerator {
  // Forces the table to be filled on the first draw even when the seed is positive, as with seed
  // 7.
  bool started = false;
  // States of three linear congruential sequences, each kept below its modulus. The largest
  // product, 7141 * 259199, is about 1.85e9, so the steps fit even a 32-bit long.
  long L1 = 0, L2 = 0, L3 = 0;
  float T[98] = {};  // T(1) ... T(97)
  // Both factors are rounded to float here and widened again in value(). Keeping them in double
  // would change low bits of the samples and break the bit-for-bit comparison.
  const float q1 = static_cast<float>(1.0 / 259200.0);
  const float q2 = static_cast<float>(1.0 / 134456.0);

  // L1 gives the coarse part and L2 fills in the fraction between two steps of L1. The sum is
  // formed in double and rounded to float once, at the end.
  float value() const { return static_cast<float>((double(L1) + double(L2) * double(q2)) * double(q1)); }

  // Returns the next number of a shuffled sequence. Y is the seed and is changed: a negative value
  // restarts the generator, and the 1 stored after seeding makes later draws carry on from the
  // current state.
  float draw(int& Y) {
    if (Y < 0 || !started) {
      started = true;
      // Seeds -1 and 7 give 54774 and 54766. Both are positive, so the remainders that follow, and
      // the table index built from them, stay in range. L2 and L3 are then taken from successive
      // values of L1.
      L1 = (54773 - Y) % 259200;
      L1 = (7141 * L1 + 54773) % 259200;
      L2 = L1 % 134456;
      L1 = (7141 * L1 + 54773) % 259200;
      L3 = L1 % 243000;
      for (int j = 1; j <= 97; ++j) {
        L1 = (7141 * L1 + 54773) % 259200;
        L2 = (8121 * L2 + 28411) % 134456;
        T[j] = value();
      }
      Y = 1;
    }
    L1 = (7141 * L1 + 54773) % 259200;
    L2 = (8121 * L2 + 28411) % 134456;
    L3 = (4561 * L3 + 51349) % 243000;
    // Multiplying before the integer division spreads L3 over the table: 0 gives index 1 and
    // 242999 gives 1 + 96 = 97, so T[0] is not touched.
    long j = 1 + (97 * L3) / 243000;
    // The old entry is read before it is replaced by a value from the L1 and L2 just advanced. L3
    // picks the slot, which breaks up the order in which the values were made.
    float result = T[j];
    T[j] = value();
    return result;
  }
};

// A band-pass filter as a cascade of N fourth-order sections. The constructor derives the
// coefficients; step() passes one sample through and keeps the history, so samples must be fed in
// time order.
struct RefChannel {
  int N;
  // Index 0 stays unused, so 21 entries hold the 20 sections that noisegen accepts at most.
  float A[21], B[21], C[21], D[21], E[21];  // sections 1 ... N
  // Row k holds the last five outputs of section k, oldest in column 0 and current in column 4;
  // row 0 holds the filter's input. It starts at zero, so the first outputs are a transient.
  float H[21][5] = {};

  RefChannel(float flo, float fhi, float dt, int n) : N(n) {
    // Marks where a result is rounded to single precision. The arithmetic between these points
    // runs in double, and moving a rounding would change the last bits of the coefficients.
    auto f = [](double v) { return static_cast<float>(v); };
    // The float value of pi, widened to double. A more exact constant would give other
    // coefficients.
    const double pi = 3.1415927f;
    // The tangent maps a cutoff to the analog frequency the bilinear transform needs: 10 Hz at
    // 0.001 s gives tan(0.0314159) = 0.0314263. It is finite and positive while the cutoff lies
    // between 0 and half the sampling rate.
    float W1 = f(std::tan(pi * flo * dt));
    float W2 = f(std::tan(pi * fhi * dt));
    float Bw = f(double(W2) - W1);
    float P = f(double(Bw) * Bw + 2.0 * W1 * W2);
    float Q = f((double(W1) * W2) * (double(W1) * W2));
    for (int k = 1; k <= N; ++k) {
      // The angle lies between pi/2 and pi for k = 1 to N, so c is negative and R positive. One
      // section uses 3/4 pi, two sections use 5/8 pi and 7/8 pi.
      float c = f(std::cos(pi * (2 * (N + k) - 1) / (4 * N)));
      float R = f(-2.0 * c * Bw);
      float S = f(double(R) * W1 * W2);
      float G = f(1.0 + R + P + S + Q);
      A[k] = f(double(Bw) * Bw / G);
      B[k] = f((-4.0 - 2.0 * R + 2.0 * S + 4.0 * Q) / G);
      C[k] = f((6.0 - 2.0 * P + 6.0 * Q) / G);
      D[k] = f((2.0 * R - 2.0 * S + 4.0 * Q - 4.0) / G);
      E[k] = f((1.0 - R + P - S + Q) / G);
    }
  }

  float step(float x) {
    H[0][4] = x;
    // Sections run in ascending order because section k takes the output that section k - 1 has
    // just stored in column 4.
    for (int k = 1; k <= N; ++k) {
      double v = double(A[k]) * ((double(H[k - 1][4]) - 2.0 * H[k - 1][2]) + H[k - 1][0]);
      // One subtraction per statement fixes the order of the double operations; the result is
      // rounded to float when it is stored in the history.
      v -= double(B[k]) * H[k][3];
      v -= double(C[k]) * H[k][2];
      v -= double(D[k]) * H[k][1];
      v -= double(E[k]) * H[k][0];
      H[k][4] = static_cast<float>(v);
    }
    float out = H[N][4];
    // Ages the input row and the N output rows by one sample. Column 4 keeps its old value until
    // the next call overwrites it.
    for (int i = 0; i <= N; ++i)
      for (int j = 0; j < 4; ++j) H[i][j] = H[i][j + 1];
    return out;
  }
};

int refCount(float v) {
  // Cuts toward zero at 204.8 counts per unit: 1.0 gives 204 and -1.0 gives -204.
  float c = std::trunc(v / 0.0048828125f);
  if (std::isnan(c)) return 0;  // a filter run away to NaN stores 0, as noisegen does
  // The limits are applied while the value is still a float, because converting one outside int's
  // range is undefined. An input of 160 gives 32768 and is stored as 32767.
  return c > 32767.0f ? 32767 : c < -32768.0f ? -32768 : static_cast<int>(c);
}

// The records of a run, as bytes.
std::string refRecords(float lo1, float hi1, float lo2, float hi2, float dt, int sections, int points, int records,
                       int seed) {
  // One generator serves both channels, and it and the filters live through the whole run, so a
  // record continues where the previous one stopped.
  RefGenerator gen;
  RefChannel ch1(lo1, hi1, dt, sections), ch2(lo2, hi2, dt, sections);
  // Scales the noise to the interval: 0.001 s gives sqrt(6000) = 77.46, so after 0.5 is subtracted
  // the filter input stays within about 38.73 of zero.
  const float s = static_cast<float>(std::sqrt(double(6.0f / dt)));
  std::string bytes;
  for (int r = 1; r <= records; ++r) {
    // The first record runs 1000 steps longer so the filters' start-up transient dies down: 4
    // points take 1004 steps.
    int steps = r == 1 ? points + 1000 : points;
    for (int k = 1; k <= steps; ++k) {
      // Channel 1 draws before channel 2, in separate statements; swapping them would exchange the
      // channels' noise.
      float x1 = (gen.draw(seed) - 0.5f) * s;
      float x2 = (gen.draw(seed) - 0.5f) * s;
      float y1 = ch1.step(x1), y2 = ch2.step(x2);
      // Skipped after drawing and filtering, so the discarded steps still advance the generator
      // and both histories.
      if (r == 1 && k <= 1000) continue;
      bytes += le16(refCount(y1)) + le16(refCount(y2));
    }
  }
  return bytes;
}

// ---------------------------------------------------------------------------

const std::string kLow = ask("Enter the low frequency cutoff : ");
const std::string kHigh = ask("Enter the high frequency cutoff : ");
const std::string kInterval = ask("Enter delta T secs. (1.0/Sample Rate) : ");
const std::string kSections = ask("Enter # of filter sections to cascade : ");
const std::string kPoints = ask("Enter # of points per channel per record (N) : ");
const std::string kName = ask("Enter output file name (4 chars) : ");

std::string heading(int channel) { return E() + line("Channel " + std::to_string(channel)) + line("---------"); }

std::string setUp(const std::string& out) {
  return banner(16, "C O L O R E D   N O I S E   U T I L I T Y") + E() +
         at(16, "         T W O  C H A N N E L S          ") + E() + at(25, "Creating " + out + " now.") + E();
}

TEST(Noisegen, DialogueWithRefusalsThenThreeRecordsOfFilteredNoise) {
  TempDir dir;
  // Refused in turn: low cutoff 0, interval 0, interval 0.00005 (too large a value), 0.004 (half
  // the rate is 125 Hz, below 150), 21 and 0 sections, 8193 points and the name 1abc. The answer
  // after each is the one taken, except that 0.004 brings back both bands first.
  const std::string input =
      "10\n20\n0\n5\n50\n150\n0\n0.00005\n0.004\n10\n20\n50\n150\n0.001\n21\n0\n2\n8193\n4\n3\n-1\n1abc\n"
      "nois\n";
  auto r = testsupport::runProgram("noisegen", {}, input, dir.path());
  // The refused interval's figures follow from the scale in refRecords: sqrt(6 / 0.00005) / 2 =
  // 173.21, and times 204.8 this is 35472, above the 16-bit limit of 32767.
  const std::string expected =
      heading(1) + kLow + kHigh + heading(2) + kLow + kHigh + line("The cutoffs must satisfy 0 < low < high.") + kLow +
      kHigh + kInterval + line("Delta T must be greater than 0.") + kInterval + E() + E() +
      line("This choice of delta t = .000050 ,") + line("leads to a maximum data value of 173.21 ,") +
      line("which, when converted to an integer, has a value of  35472 .") +
      line("This cannot be stored in the Integer*2 array NDATA.") + E() + kInterval +
      line("The high cutoff of channel 2 is not below half the sampling rate.") + heading(1) + kLow + kHigh +
      heading(2) + kLow + kHigh +  // the cutoffs again, then the interval
      kInterval + kSections + line("Reduce the # of sections to 20") + kSections +
      line("Increase the # of sections to  1") + kSections + kPoints + line("Reduce the # of points to  8192") +
      kPoints + ask("Enter # of records (NUMREC) : ") + ask("Enter a negative integer : ") + kName + E() +
      badStem("1ABC") + kName + E() + setUp("NOIS.DAT") + at(25, "Writing Record 0001") +
      over(25, "Writing Record 0002") + over(25, "Writing Record 0003") + success(20);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 0);
  const std::string file = testsupport::readFile(dir.file("NOIS.DAT"));
  const std::string head = dataHeader(2, 16, 3, 1000);
  // Three records of 4 points * 2 channels * 2 bytes. A wrong size ends the test before substr can
  // run past the end of a short file.
  ASSERT_EQ(file.size(), head.size() + 3 * 16);
  EXPECT_EQ(file.substr(0, 28), head);
  EXPECT_EQ(file.substr(28), refRecords(10, 20, 50, 150, 0.001f, 2, 4, 3, -1));
  EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"NOIS.DAT"});
}

TEST(Noisegen, LargestRecordReplacesAnExistingFile) {
  // N = 8192 gives record size 32768; seed 7 fills the table on the first draw. (A band
  // of 5 - 60 Hz at this interval would be unstable in single precision.)
  TempDir dir;
  // Longer than the new file of 28 + 2 * 32768 = 65564 bytes, so old bytes left at the end would
  // make the comparison fail.
  testsupport::writeFile(dir.file("B002.DAT"), std::string(70000, 'x'));
  auto r = testsupport::runProgram("noisegen", {}, "50\n150\n100\n300\n0.0001\n3\n8192\n2\n7\nb002\n", dir.path());
  EXPECT_EQ(r.status, 0);
  const std::string tail =
      setUp("B002.DAT") + at(25, "Writing Record 0001") + over(25, "Writing Record 0002") + success(20);
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  const std::string file = testsupport::readFile(dir.file("B002.DAT"));
  EXPECT_EQ(file.substr(0, 28), dataHeader(2, 32768, 2, 100));
  EXPECT_EQ(file.substr(28), refRecords(50, 150, 100, 300, 0.0001f, 3, 8192, 2, 7));
}

TEST(Noisegen, IntervalsTheHeaderCannotHoldAreAskedAgain) {
  // 1E38 s would be stored as 0 and 3000 s wraps past 2^31 - 1 microseconds;
  // 2147.483 s (the float 2147.48291015625) is stored as 2147482880. The
  // cutoffs lie below half the sampling rate of each interval asked.
  TempDir dir;
  // A refused interval repeats its own question and leaves the cutoffs standing. The accepted one
  // puts half the sampling rate at about 0.00023 Hz, above the 0.0001 Hz cutoff.
  auto r = testsupport::runProgram("noisegen", {}, "1E-5\n1E-4\n1E-5\n1E-4\n1E38\n3000\n2147.483\n1\n4\n1\n-1\nnois\n",
                                   dir.path());
  const std::string refusal = line("The sampling interval must be from 0.000001 to 2147.483 seconds.");
  const std::string expected = heading(1) + kLow + kHigh + heading(2) + kLow + kHigh + kInterval + refusal + kInterval +
                               refusal + kInterval + kSections + kPoints + ask("Enter # of records (NUMREC) : ") +
                               ask("Enter a negative integer : ") + kName + E() + setUp("NOIS.DAT") +
                               at(25, "Writing Record 0001") + success(20);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(testsupport::readFile(dir.file("NOIS.DAT")),
            dataHeader(2, 16, 1, 2147482880L) + refRecords(1E-5f, 1E-4f, 1E-5f, 1E-4f, 2147.483f, 1, 4, 1, -1));
}

TEST(Noisegen, RecordCountsBelowOneAreAskedAgain) {
  // A header with no records, or a negative count, would describe no file.
  TempDir dir;
  auto r = testsupport::runProgram("noisegen", {}, "10\n20\n30\n40\n0.001\n1\n1000\n0\n-3\n1\n-1\nn000\n", dir.path());
  EXPECT_EQ(r.status, 0);
  const std::string refusal = line("The # of records must be at least 1.");
  const std::string records = ask("Enter # of records (NUMREC) : ");
  // The prompts must follow one another directly: a refused count brings back its own question,
  // not the earlier ones.
  EXPECT_TRUE(
      contains(r.out, kPoints + records + refusal + records + refusal + records + ask("Enter a negative integer : ")))
      << crlfToLf(r.out);
  EXPECT_EQ(testsupport::readFile(dir.file("N000.DAT")),
            dataHeader(2, 4000, 1, 1000) + refRecords(10, 20, 30, 40, 0.001f, 1, 1000, 1, -1));
}

TEST(Noisegen, NoPointsMeansNoStorage) {
  for (const char* points : {"0", "-5"}) {
    SCOPED_TRACE(points);
    TempDir dir;
    testsupport::writeFile(dir.file("NOIS.DAT"), "previous contents");
    // The input ends with the point count because the run must stop there; the expected tail
    // begins at that prompt to show nothing else was asked.
    auto r =
        testsupport::runProgram("noisegen", {}, std::string("10\n20\n30\n40\n0.001\n1\n") + points + "\n", dir.path());
    EXPECT_EQ(r.status, 1);
    const std::string tail = kPoints + closing(0, "Not enough storage for data.  Aborting ...");
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(testsupport::readFile(dir.file("NOIS.DAT")), "previous contents");
  }
}

TEST(Noisegen, OutputThatCannotBeOpened) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("NOIS.DAT").c_str(), 0755), 0);
  // A folder with a file in it cannot be replaced by a rename or removed as an empty one, so the
  // checks below show that its contents survive the failed attempt.
  testsupport::writeFile(dir.file("NOIS.DAT") + "/keep", "x");
  auto r = testsupport::runProgram("noisegen", {}, "10\n20\n30\n40\n0.001\n1\n4\n2\n-1\nnois\n", dir.path());
  EXPECT_EQ(r.status, 1);
  const std::string tail = kName + E() + fileFailure("Problem opening output data file.", "Is a directory");
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"NOIS.DAT"});
  EXPECT_EQ(testsupport::readFile(dir.file("NOIS.DAT") + "/keep"), "x");
}

TEST(Noisegen, EndOfInputLeavesAnExistingFileUntouched) {
  TempDir dir;
  testsupport::writeFile(dir.file("NOIS.DAT"), "previous contents");
  // The input stops where the file name would be asked for, after the other answers were accepted,
  // so the run must fail without creating or emptying an output file.
  auto r = testsupport::runProgram("noisegen", {}, "10\n20\n30\n40\n0.001\n1\n4\n2\n-1\n", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(testsupport::readFile(dir.file("NOIS.DAT")), "previous contents");
}

}  // namespace
