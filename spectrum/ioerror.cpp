// The I/O error lines, as a pass's failure status or as the end of the run.
#include "ioerror.h"

#include "console.h"
#include "fields.h"

namespace spectrum {

int32_t ioErrorLines() {
  console::out().write(fields::Line()
                           .slash()
                           .x(13).t("Run-time I/O error : ").t("No such device or out of space !")
                           .slash());
  return 1;
}

void ioErrorPath() {
  ioErrorLines();
  ending::failure(ending::kSpectrumFailureBlanks);
}

}  // namespace spectrum
