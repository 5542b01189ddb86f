// coefgen: turns an ASCII list of conversion coefficients into a binary coefficient file.
#include "coefgen.h"
#include "ending.h"
#include "interrupts.h"
#include "program_info.h"
#include "program_io.h"

int main(int argc, char** argv) {
  programinfo::answerInfoRequest(programinfo::Program::coefgen, argc, argv);
  interrupts::install();
  programio::ProgramIo io(ending::kUtilityFailureBlanks);
  programio::install(io);
  coefgen::convert(coefgen::askSettings());
}
