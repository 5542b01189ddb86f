#include "ioerror.h"

#include "console.h"
#include "ending.h"
#include "fields.h"

namespace spectrum {

void ioErrorPath() {
  console::out().write(fields::Line()
                           .slash()
                           .x(13).t("Run-time I/O error : ").t("No such device or out of space !")
                           .slash());
  ending::failure(kPassBlanks);
}

}  // namespace spectrum
