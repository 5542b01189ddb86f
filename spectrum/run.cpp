// The run constants and the thread count of the record passes.
#include "run.h"

#include "float_math.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace spectrum {

RunConstants makeConstants() {
  RunConstants c;
  c.pi = programPi();
  c.twoPi = c.pi * 2.0f;
  return c;
}

int threadsFromEnvironment() {
  const char* text = std::getenv("SPECTRUM_THREADS");
  if (text && *text) {
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (*end == '\0' && n >= 1 && n <= 256) return static_cast<int>(n);
  }
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return std::max(1, CPU_COUNT(&cpus));
  return 1;
}

}  // namespace spectrum
