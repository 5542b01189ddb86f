#include "run.h"

#include <cmath>

namespace spectrum {

RunConstants makeConstants() {
  RunConstants c;
  c.pi = static_cast<float>(std::asin(1.0)) * 2.0f;
  c.twoPi = c.pi * 2.0f;
  return c;
}

}  // namespace spectrum
