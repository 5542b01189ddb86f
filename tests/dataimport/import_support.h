// Helpers of the dataimport tests: the program run with its standard error,
// input files in every format written here, and spectrum's power listing of
// an imported file.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace importtest {

constexpr double kPi = 3.14159265358979323846;

struct ImportRun {
  std::string out;
  std::string err;
  int status = -1;
  long peakKib = 0;  ///< the program's peak resident set
};

/// Runs bin/dataimport with the arguments; stdout and stderr caught apart.
ImportRun runImport(const std::vector<std::string>& args);

/// A·sin(2π f n / rate), n = 0 … frames−1.
std::vector<double> tone(size_t frames, double f, double rate, double a);

/// Writes an audio file through libsndfile: format is SF_FORMAT_* (major|sub);
/// values are frame-interleaved. 16- and 24-bit files are written from their
/// counts (value × 32768 or × 8388608, rounded), so that the normalised
/// values read back are those counts over full scale exactly.
void writeAudio(const std::string& path, int format, int rate, int channels, const std::vector<double>& values);

/// A .npy file: the header dictionary text and the raw data bytes.
void writeNpy(const std::string& path, const std::string& descr, bool fortran, const std::string& shape,
              const std::string& data);

/// Little- or big-endian bytes of values of the given size.
std::string rawBytes(const std::vector<double>& values, char kind, size_t size, bool bigEndian);

/// The power listing's line 1 (mean, rms) and its bins.
struct PowerListing {
  double mean = 0;
  double rms = 0;
  std::vector<double> frequency;
  std::vector<double> density;
  /// The frequency of the largest density.
  double peak() const;
};

/// Runs spectrum on the one-channel file STEM.DAT in dir: conversion answer
/// (R or V), mean removed, no filter, power spectrum, no taper.
PowerListing powerOf(const std::string& dir, const std::string& stem, char conversion);

/// 20·log10(a / b).
inline double dB(double a, double b) { return 20.0 * std::log10(a / b); }

}  // namespace importtest
