// Helpers of the dataimport tests.
#include "import_support.h"

#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "run_program.h"
#include "test_bytes.h"

// Starts dataimport as a child process and collects its output, writes the inputs the tests feed
// to it, and has the spectrum program analyse the data files it makes. Audio inputs go through
// libsndfile, while .npy files are put together byte by byte from a header and the data that
// rawBytes encodes. A test usually writes an input, calls runImport, and then reads the data file
// itself or gets its listing from powerOf.
extern char** environ;

namespace importtest {

// The streams go to files and not to pipes, so the child cannot block on a full pipe and both can
// be read in turn after it has ended.
ImportRun runImport(const std::vector<std::string>& args) {
  testsupport::TempDir capture;
  std::string outPath = capture.file("out"), errPath = capture.file("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string program = std::string(SUITE_BIN_DIR) + "/dataimport";
  // The entries point into program and args without copying, so both have to stay unchanged until
  // the child is started.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  ImportRun run;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    struct rusage usage {};
    // Unlike waitpid, this also reports the resources of this one child, from which the peak
    // memory is taken.
    wait4(pid, &status, 0, &usage);
    // A child ended by a signal gives -1, which no exit status can equal.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKib = usage.ru_maxrss;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = testsupport::readFile(outPath);
  run.err = testsupport::readFile(errPath);
  return run;
}

std::vector<double> tone(size_t frames, double f, double rate, double a) {
  std::vector<double> v(frames);
  for (size_t n = 0; n < frames; ++n) v[n] = a * std::sin(2.0 * kPi * f * static_cast<double>(n) / rate);
  return v;
}

// The values are interleaved by channel, with 1.0 as full scale. For the integer formats they must
// stay below 1.0: at 16 bits 0.5 becomes 16384, but 1.0 would become 32768, one more than a short
// holds.
void writeAudio(const std::string& path, int format, int rate, int channels, const std::vector<double>& values) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
  sf_count_t frames = static_cast<sf_count_t>(values.size()) / channels;
  int sub = format & SF_FORMAT_SUBMASK;
  if (sub == SF_FORMAT_PCM_16) {
    std::vector<short> counts(values.size());
    for (size_t k = 0; k < values.size(); ++k) counts[k] = static_cast<short>(std::lround(values[k] * 32768.0));
    sf_writef_short(file, counts.data(), frames);
  } else if (sub == SF_FORMAT_PCM_24) {
    // 24-bit counts in the top bits of 32-bit ints
    std::vector<int> counts(values.size());
    // 0.5 becomes 4194304 and, moved up by eight bits, 1073741824, which is half of the int range.
    for (size_t k = 0; k < values.size(); ++k) counts[k] = static_cast<int>(std::lround(values[k] * 8388608.0)) * 256;
    sf_writef_int(file, counts.data(), frames);
  } else {
    std::vector<float> floats(values.begin(), values.end());
    sf_writef_float(file, floats.data(), frames);
  }
  sf_close(file);
}

void writeNpy(const std::string& path, const std::string& descr, bool fortran, const std::string& shape,
              const std::string& data) {
  std::string dict =
      "{'descr': '" + descr + "', 'fortran_order': " + (fortran ? "True" : "False") + ", 'shape': " + shape + ", }";
  size_t total = 10 + dict.size() + 1;
  // Pads so that the data starts at a multiple of 64. For '<f4' and (100,) the dictionary has 59
  // characters and total is 70, so 58 spaces bring it to 128. The outer remainder turns a padding
  // of 64 into none.
  dict.append((64 - total % 64) % 64, ' ');
  dict += '\n';
  // The length 8 is given because the literal contains a zero byte, at which the string would
  // otherwise end.
  std::string bytes =
      std::string("\x93NUMPY\x01\x00", 8) + testsupport::le16(static_cast<int>(dict.size())) + dict + data;
  testsupport::writeFile(path, bytes);
}

// Any kind but 'f' is written as a rounded integer of size bytes, at most 8; for 'f' the size must
// be 4 or 8. The integer -3 with size 2 gives FD FF, or FF FD when bigEndian is set.
std::string rawBytes(const std::vector<double>& values, char kind, size_t size, bool bigEndian) {
  std::string out;
  for (double v : values) {
    unsigned char b[8];
    if (kind == 'f' && size == 8) {
      std::memcpy(b, &v, 8);
    } else if (kind == 'f') {
      float f = static_cast<float>(v);
      std::memcpy(b, &f, 4);
    } else {
      int64_t i = std::llround(v);
      std::memcpy(b, &i, 8);  // little-endian host: the low bytes first
    }
    std::string item(reinterpret_cast<char*>(b), size);
    if (bigEndian) item = std::string(item.rbegin(), item.rend());
    out += item;
  }
  return out;
}

// The first of equal maxima wins, and an empty listing gives 0.
double PowerListing::peak() const {
  size_t best = 0;
  for (size_t k = 1; k < density.size(); ++k)
    if (density[k] > density[best]) best = k;
  return frequency.empty() ? 0.0 : frequency[best];
}

// A failed run or a listing that is too short returns an empty result instead of an error, so
// callers see no bins and a peak of 0.
PowerListing powerOf(const std::string& dir, const std::string& stem, char conversion) {
  std::string answers = std::string(1, conversion) + "\n" + (conversion == 'V' ? "N\n" : "") + "M\nN\n1\nP\nN\n";
  testsupport::RunResult run = testsupport::runProgram("spectrum", {stem}, answers, dir);
  PowerListing listing;
  if (run.status != 0) return listing;
  std::vector<std::string> lines = testsupport::listingLines(testsupport::readFile(dir + "/" + stem + "P.PRN"));
  if (lines.size() < 3) return listing;
  std::vector<double> head = testsupport::numbers(lines[0]);
  if (head.size() == 2) {
    listing.mean = head[0];
    listing.rms = head[1];
  }
  for (size_t k = 2; k < lines.size(); ++k) {
    std::vector<double> bin = testsupport::numbers(lines[k]);
    // Skipping such lines whole keeps frequency and density equally long, which peak relies on.
    if (bin.size() != 4) continue;
    listing.frequency.push_back(bin[0]);
    listing.density.push_back(bin[2]);
  }
  return listing;
}

}  // namespace importtest
