// coefgen: turns an ASCII list of conversion coefficients into a binary coefficient file.
#include "coefgen.h"
#include "interrupts.h"
#include "program_info.h"

int main(int argc, char** argv) {
  programinfo::answerInfoRequest(programinfo::Program::coefgen, argc, argv);
  interrupts::install();
  coefgen::convert(coefgen::askSettings());
}
