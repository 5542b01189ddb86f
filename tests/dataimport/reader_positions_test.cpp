// Reading a WAV of floats at positions, from several threads at once: the
// values are the ones the file's bytes hold, whatever chunks lie around its
// data, for every pick of channels, and only such files offer it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "readers/sample_source.h"
#include "run_program.h"

namespace {

using testsupport::TempDir;

void put16(std::string& to, uint32_t v) {
  to += static_cast<char>(v & 0xFF);
  to += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& to, uint32_t v) {
  put16(to, v & 0xFFFF);
  put16(to, v >> 16);
}

void chunk(std::string& to, const char* id, const std::string& payload) {
  to += id;
  put32(to, static_cast<uint32_t>(payload.size()));
  to += payload;
  if (payload.size() % 2 == 1) to += '\0';
}

/// A RIFF WAVE file, byte by byte: its fmt chunk (tag 3, or 0xFFFE with the
/// float subformat), chunks before and after its data, and a data chunk that
/// may declare more bytes than it holds.
struct WavBytes {
  int channels = 2;
  bool extensible = false;
  int bits = 32;
  std::vector<std::pair<std::string, std::string>> before, after;
  uint32_t declaredExtra = 0;  ///< bytes the data chunk declares beyond what it holds

  std::string make(const std::vector<float>& samples) const {
    std::string fmt;
    put16(fmt, extensible ? 0xFFFE : (bits == 32 ? 3 : 1));
    put16(fmt, static_cast<uint32_t>(channels));
    put32(fmt, 8000);
    const uint32_t align = static_cast<uint32_t>(channels * bits / 8);
    put32(fmt, 8000 * align);
    put16(fmt, align);
    put16(fmt, static_cast<uint32_t>(bits));
    if (extensible) {
      put16(fmt, 22);
      put16(fmt, static_cast<uint32_t>(bits));
      put32(fmt, 0);
      // The float subformat's GUID: 00000003-0000-0010-8000-00aa00389b71.
      const unsigned char guid[16] = {3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
      fmt.append(reinterpret_cast<const char*>(guid), 16);
    }
    std::string data;
    for (float f : samples) {
      if (bits == 32) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        put32(data, u);
      } else {
        put16(data, static_cast<uint32_t>(static_cast<int16_t>(f * 100.0f)) & 0xFFFF);  // |f| < 150
      }
    }
    std::string body = "WAVE";
    chunk(body, "fmt ", fmt);
    for (const auto& c : before) chunk(body, c.first.c_str(), c.second);
    body += "data";
    put32(body, static_cast<uint32_t>(data.size()) + declaredExtra);
    body += data;
    for (const auto& c : after) chunk(body, c.first.c_str(), c.second);
    std::string file = "RIFF";
    put32(file, static_cast<uint32_t>(body.size()));
    return file + body;
  }
};

std::vector<float> rampOf(size_t frames, int channels) {
  std::vector<float> v(frames * static_cast<size_t>(channels));
  for (size_t k = 0; k < v.size(); ++k) v[k] = static_cast<float>(k % 997) * 0.25f - 100.0f;
  return v;
}

std::unique_ptr<readers::SampleSource> openWav(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  readers::ReaderOptions o;
  o.path = path;
  return readers::openSource(o);
}

struct PositionCase {
  const char* name;
  WavBytes wav;
  size_t frames;          ///< frames the file holds
  std::vector<int> keep;  ///< the channels picked
};

TEST(ReaderPositions, EveryBlockHoldsTheBytesOfItsFramesFromAnyThread) {
  WavBytes plain;
  WavBytes around;
  around.channels = 3;
  around.extensible = true;
  around.before = {{"LIST", std::string("INFOISFT\x05\0\0\0abcde", 17)}, {"junk", "xyz"}};
  around.after = {{"LIST", "trailing chunk"}};
  WavBytes eight;
  eight.channels = 8;
  const std::vector<PositionCase> cases = {
      {"stereo, both channels", plain, 10000, {0, 1}},
      {"stereo, the second alone", plain, 10000, {1}},
      {"three channels among other chunks, picked out of order", around, 7001, {2, 0}},
      {"eight channels, three picked", eight, 4099, {7, 3, 4}},
  };
  TempDir dir;
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> samples = rampOf(c.frames, c.wav.channels);
    auto source = openWav(dir.path() + "/in.wav", c.wav.make(samples));
    ASSERT_EQ(source->framesAtPositions(), static_cast<int64_t>(c.frames));
    ASSERT_TRUE(source->keepOnly(c.keep));
    const size_t kept = c.keep.size();
    // Blocks of odd lengths, read by four threads at once, each into its place.
    std::vector<float> got(c.frames * kept, -1.0f);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        for (size_t first = t * 333; first < c.frames; first += 4 * 333)
          source->readFloatsAt(static_cast<int64_t>(first), std::min<size_t>(333, c.frames - first),
                               got.data() + first * kept);
      });
    for (std::thread& t : threads) t.join();
    for (size_t f = 0; f < c.frames; ++f)
      for (size_t k = 0; k < kept; ++k)
        ASSERT_EQ(got[f * kept + k], samples[f * static_cast<size_t>(c.wav.channels) + static_cast<size_t>(c.keep[k])])
            << "frame " << f << ", picked channel " << k;
  }
}

TEST(ReaderPositions, OnlyWholeFramesOfFloatsThatTheFileHolds) {
  TempDir dir;
  WavBytes cut;
  cut.declaredExtra = 4000 * 8;  // 4000 frames more than it holds
  auto source = openWav(dir.path() + "/cut.wav", cut.make(rampOf(1000, 2)));
  EXPECT_EQ(source->info().frames, 5000);  // what the header declares, for the refusal of a file cut short
  EXPECT_EQ(source->framesAtPositions(), 1000);

  WavBytes counts;
  counts.bits = 16;
  EXPECT_EQ(openWav(dir.path() + "/counts.wav", counts.make(rampOf(1000, 2)))->framesAtPositions(), -1);
}

}  // namespace
