// coefgen: turns an ASCII list of conversion coefficients into a binary coefficient file.
#include "coefgen.h"
#include "ending.h"
#include "guarded_main.h"
#include "program_info.h"

int main(int argc, char** argv) {
  return guardedmain::programMain({programinfo::Program::coefgen, "coefgen", ending::kUtilityFailureBlanks}, argc, argv,
                                  [] { coefgen::convert(coefgen::askSettings()); });
}
