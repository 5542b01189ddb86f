// The overflow refusals of the record and transform passes.
#include "overflow.h"

#include <cstdint>

#include "common/console.h"
#include "common/fields.h"
#include "common/names.h"

namespace spectrum {

// Only builds the lines and prints nothing: endStoppedRecordPass passes them to ending::failure,
// which ends the run with them. The record number is the one the pass reports, counted from 1.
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

// Unlike preparedOverflowLine, this writes to the console itself. The constant 1 is the failure
// status, so TransformDriver::present can return the call's result directly, before any listing
// has been opened.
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
