// datagen: turns an ASCII file of samples into a binary data file.
#include "datagen.h"
#include "ending.h"
#include "interrupts.h"
#include "program_info.h"
#include "program_io.h"

int main(int argc, char** argv) {
  programinfo::answerInfoRequest(programinfo::Program::datagen, argc, argv);
  interrupts::install();
  programio::ProgramIo io(ending::kUtilityFailureBlanks);
  programio::install(io);
  datagen::Samples samples;
  datagen::Settings settings = datagen::askSettings(samples);
  datagen::convert(settings, samples);
}
