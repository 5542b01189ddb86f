// The overflow refusals of the record and transform passes.
#include "overflow.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "console.h"
#include "fields.h"
#include "names.h"
#include "vector_clones.h"

namespace spectrum {

VECTOR_CLONES bool allFinite(const float* x, int32_t n) {
  // A value is not finite when its exponent bits are all ones: tested on the
  // bits, without a branch per value, so that the loop runs on vectors.
  constexpr uint32_t kExponent = 0x7f800000u;
  uint32_t notFinite = 0;
  for (int32_t k = 0; k < n; ++k) {
    uint32_t bits;
    std::memcpy(&bits, &x[k], sizeof bits);
    notFinite |= static_cast<uint32_t>((bits & kExponent) == kExponent);
  }
  return notFinite == 0;
}

fields::Line preparedOverflowLine(const std::string& DNAME, int record, int channel) {
  return fields::Line()
      .slash()
      .x(13)
      .t("Record ")
      .i(record, 4, 4)
      .t(" of channel ")
      .i(channel, 1)
      .t(" of ")
      .t(names::shown(DNAME))
      .t(" overflows single precision")
      .slash()
      .x(13)
      .t("after filtering and mean or trend removal.")
      .slash();
}

int32_t spectrumOverflowLines(const std::string& DNAME, const std::string& listing) {
  console::out().write(fields::Line()
                           .slash()
                           .x(13)
                           .t("The averaged spectra of ")
                           .t(names::shown(DNAME))
                           .t(" are not finite;")
                           .slash()
                           .x(13)
                           .t(names::shown(listing))
                           .t(" was not written.")
                           .slash());
  return 1;
}

}  // namespace spectrum
