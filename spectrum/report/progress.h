// The progress lines of the passes: a counter line that overwrites itself.
#pragma once

#include "common/console.h"

namespace spectrum {

using console::progressStart;

}  // namespace spectrum
