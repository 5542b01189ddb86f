// The I/O error lines, as a pass's failure status or as the end of the run.
#include "ioerror.h"

#include "common/console.h"

namespace spectrum {

fields::Line ioErrorLine() {
  return fields::Line().slash().x(13).t("Run-time I/O error : ").t("No such device or out of space !").slash();
}

int32_t ioErrorLines() {
  console::out().write(ioErrorLine());
  return 1;
}

void ioErrorPath() { ending::failure(ending::kSpectrumFailureBlanks, {ioErrorLine()}); }

}  // namespace spectrum
