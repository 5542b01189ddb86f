// noisegen: writes two channels of band-limited random noise into a binary data file.
#include "ending.h"
#include "guarded_main.h"
#include "interrupts.h"
#include "noisegen.h"
#include "program_info.h"
#include "program_io.h"
#include "std_descriptors.h"

int main(int argc, char** argv) {
  stddescriptors::openMissingStandardDescriptors();
  programinfo::answerInfoRequest(programinfo::Program::noisegen, argc, argv);
  interrupts::install();
  programio::ProgramIo io(ending::kUtilityFailureBlanks);
  io.programName = "noisegen";
  programio::install(io);
  return guardedmain::run([&] {
    std::vector<int16_t> NDATA;
    noisegen::Settings settings = noisegen::askSettings(NDATA);
    noisegen::generate(settings, NDATA);
  });
}
