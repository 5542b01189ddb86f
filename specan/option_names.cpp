// The names of specan's choices and the count of threads.
#include "option_names.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace specan {

// Holds the tables that turn a choice's name into its enum value, and settles how many threads a
// run gets. Each table is a function's static, built once at the first call, so the references
// handed out stay valid until the program ends. The keys are lower case and must match what nameOf
// gives for the same value.
const std::map<std::string, SpectrumKind>& spectrumKindNames() {
  static const std::map<std::string, SpectrumKind> names{{"psd", SpectrumKind::psd},
                                                         {"amplitude", SpectrumKind::amplitude},
                                                         {"cross", SpectrumKind::cross},
                                                         {"frf", SpectrumKind::frf},
                                                         {"spectrogram", SpectrumKind::spectrogram}};
  return names;
}

const std::map<std::string, WindowName>& windowNames() {
  static const std::map<std::string, WindowName> names{
      {"hann", WindowName::hann},         {"hanning", WindowName::hanning}, {"parzen", WindowName::parzen},
      {"tukey", WindowName::tukey},       {"welch", WindowName::welch},     {"minsidelobe", WindowName::minSideLobe},
      {"maxdecay", WindowName::maxDecay}, {"flattop", WindowName::flattop}, {"rect", WindowName::rect}};
  return names;
}

const std::map<std::string, DetrendName>& detrendNames() {
  static const std::map<std::string, DetrendName> names{
      {"none", DetrendName::none}, {"mean", DetrendName::mean}, {"linear", DetrendName::linear}};
  return names;
}

const std::map<std::string, Averaging>& averagingNames() {
  static const std::map<std::string, Averaging> names{
      {"mean", Averaging::mean}, {"median", Averaging::median}, {"max", Averaging::max}};
  return names;
}

const std::map<std::string, TailName>& tailNames() {
  static const std::map<std::string, TailName> names{{"drop", TailName::drop}, {"pad", TailName::pad}};
  return names;
}

int threadCount(const SpecanOptions& o) {
  // A count given in the options wins over the environment and is returned as it is.
  if (o.threads) return *o.threads;
  if (const char* env = std::getenv("SPECTRUM_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(env, &end, 10);
    // The whole text must be a number: "8" counts, while "8x", "0" and an empty value fall through
    // to the processors.
    if (*env != '\0' && *end == '\0' && n >= 1) return static_cast<int>(n);
  }
  // hardware_concurrency may give 0 when the count is unknown, hence the floor of 1.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace specan
