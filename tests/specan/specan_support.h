// Helpers of the specan tests: inputs written by the test, the program run
// in a folder, its table read back.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "run_program.h"
#include "test_bytes.h"

namespace specantest {

/// Runs bin/specan in cwd; stderr is kept.
inline testsupport::RunResult runSpecan(const std::vector<std::string>& args, const std::string& cwd) {
  return testsupport::runProgramControlled("specan", args, "", cwd, testsupport::RunControl{});
}

/// A float32 .npy array of rows × cols, C order.
inline void writeNpy(const std::string& path, const std::vector<float>& values, size_t cols) {
  const size_t rows = values.size() / cols;
  std::string dict = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + std::to_string(rows) +
                     (cols == 1 ? ",), }" : ", " + std::to_string(cols) + "), }");
  while ((10 + dict.size() + 1) % 64 != 0) dict += ' ';
  dict += '\n';
  std::string bytes = "\x93NUMPY";
  bytes += '\x01';
  bytes += '\x00';
  bytes += static_cast<char>(dict.size() & 0xff);
  bytes += static_cast<char>(dict.size() >> 8);
  bytes += dict;
  bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
  testsupport::writeFile(path, bytes);
}

/// A WAV of 32-bit floats, written with libsndfile: frames of `channels` values.
inline void writeFloatWav(const std::string& path, int rate, const std::vector<float>& values, int channels) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  const sf_count_t frames = static_cast<sf_count_t>(values.size()) / channels;
  EXPECT_EQ(sf_writef_float(file, values.data(), frames), frames);
  sf_close(file);
}

/// Interleaves channels into frames.
inline std::vector<float> frames(const std::vector<std::vector<float>>& channels) {
  std::vector<float> out;
  for (size_t n = 0; n < channels[0].size(); ++n)
    for (const auto& c : channels) out.push_back(c[n]);
  return out;
}

/// The congruential stream of gen_specan_reference.py: s / 2^31 - 0.5.
inline std::vector<double> lcgStream(uint64_t seed, size_t n) {
  std::vector<double> out(n);
  uint64_t s = seed;
  for (size_t k = 0; k < n; ++k) {
    out[k] = static_cast<double>(s) / 2147483648.0 - 0.5;
    s = (1103515245u * s + 12345u) % 2147483648u;
  }
  return out;
}

/// A data file of one or two channels: header (every channel's gain code
/// `gain`), then `values` frame after frame, as int16 counts or floats.
inline void writeDat(const std::string& path, int channels, bool counts, int points, int records, int32_t micros,
                     int16_t gain, const std::vector<double>& values) {
  ASSERT_TRUE(channels == 1 || channels == 2);
  std::string b = testsupport::dataHeader(channels, channels * points * (counts ? 2 : 4), records, micros, gain,
                                          channels == 2 ? gain : 0);
  for (double v : values)
    b += counts ? testsupport::le16(static_cast<int>(v)) : testsupport::f32(static_cast<float>(v));
  testsupport::writeFile(path, b);
}

/// A table read back: "key: value" of its comment lines, the column names, the rows.
struct Table {
  std::map<std::string, std::string> settings;
  std::vector<std::string> names;
  std::vector<std::vector<double>> rows;
  size_t column(const std::string& name) const {
    for (size_t k = 0; k < names.size(); ++k)
      if (names[k] == name) return k;
    return names.size();
  }
};

inline Table readTable(const std::string& path) {
  Table t;
  std::istringstream in(testsupport::readFile(path));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("# ", 0) == 0) {
      const size_t colon = line.find(": ");
      if (colon != std::string::npos) t.settings[line.substr(2, colon - 2)] = line.substr(colon + 2);
      continue;
    }
    std::istringstream fields(line);
    std::string field;
    if (t.names.empty()) {
      while (std::getline(fields, field, ',')) t.names.push_back(field);
      continue;
    }
    std::vector<double> row;
    while (std::getline(fields, field, ',')) row.push_back(std::stod(field));
    t.rows.push_back(row);
  }
  return t;
}

}  // namespace specantest
