// datagen: turns an ASCII file of samples into a binary data file.
#include "datagen.h"
#include "ending.h"
#include "guarded_main.h"
#include "interrupts.h"
#include "program_info.h"
#include "program_io.h"
#include "std_descriptors.h"

// Prepares descriptors, interrupts and program I/O before the dialogue starts, then runs both
// stages inside guardedmain::run. The lambda owns samples, so convert works with the storage that
// askSettings reserved.
int main(int argc, char** argv) {
  stddescriptors::openMissingStandardDescriptors();
  programinfo::answerInfoRequest(programinfo::Program::datagen, argc, argv);
  interrupts::install();
  programio::ProgramIo io(ending::kUtilityFailureBlanks);
  io.programName = "datagen";
  programio::install(io);
  return guardedmain::run([&] {
    datagen::Samples samples;
    datagen::Settings settings = datagen::askSettings(samples);
    datagen::convert(settings, samples);
  });
}
