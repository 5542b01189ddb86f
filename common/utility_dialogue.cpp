#include "utility_dialogue.h"

#include "console.h"
#include "ending.h"

namespace utility {

fields::Line prompt(std::string_view text) { return fields::Line().slash().x(1).t(text).dollar(); }

fields::Line promptHere(std::string_view text) { return fields::Line().x(1).t(text).dollar(); }

fields::Line banner(int indent, std::string_view text) {
  fields::Line line;  // the first of the 21 empty lines
  for (int k = 0; k < 21; ++k) line.slash();
  return line.x(indent).t(text);
}

void fileFailure(std::string_view message) {
  console::out().write(fields::Line().slash().x(25).t(message).slash());
  ending::failure(kFailureBlanks);
}

}  // namespace utility
