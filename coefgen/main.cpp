// coefgen: turns an ASCII list of conversion coefficients into a binary coefficient file.
#include "coefgen.h"
#include "ending.h"
#include "guarded_main.h"
#include "interrupts.h"
#include "program_info.h"
#include "program_io.h"
#include "std_descriptors.h"

int main(int argc, char** argv) {
  stddescriptors::openMissingStandardDescriptors();
  programinfo::answerInfoRequest(programinfo::Program::coefgen, argc, argv);
  interrupts::install();
  programio::ProgramIo io(ending::kUtilityFailureBlanks);
  io.programName = "coefgen";
  programio::install(io);
  return guardedmain::run([&] { coefgen::convert(coefgen::askSettings()); });
}
