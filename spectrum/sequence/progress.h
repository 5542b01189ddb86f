// The progress lines of the passes: a counter line that overwrites itself.
#pragma once

#include "fields.h"

namespace spectrum {

/// The start of a progress line whose text begins at `column`: the first line
/// of a pass starts a new line (after an empty line when `emptyLineBefore`),
/// every later one starts with "+" and overwrites its predecessor.
inline fields::Line progressStart(bool first, int column, bool emptyLineBefore = false) {
  fields::Line line;
  if (!first) return line.t("+").x(column - 1);
  if (emptyLineBefore) line.slash();
  return line.x(column);
}

}  // namespace spectrum
