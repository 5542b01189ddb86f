// coefgen: turns an ASCII list of conversion coefficients into a binary coefficient file.
#include "coefgen.h"
#include "common/ending.h"
#include "common/guarded_main.h"
#include "common/program_info.h"

int main(int argc, char** argv) {
  const guardedmain::ProgramSetUp setUp{programinfo::Program::coefgen, "coefgen", ending::kUtilityFailureBlanks};
  return guardedmain::programMain(setUp, argc, argv, [] { return coefgen::convert(coefgen::askSettings()); });
}
