// noisegen: writes two channels of band-limited random noise into a binary data file.
#include "ending.h"
#include "interrupts.h"
#include "noisegen.h"
#include "program_info.h"
#include "program_io.h"

int main(int argc, char** argv) {
  programinfo::answerInfoRequest(programinfo::Program::noisegen, argc, argv);
  interrupts::install();
  programio::ProgramIo io(ending::kUtilityFailureBlanks);
  programio::install(io);
  std::vector<int16_t> NDATA;
  noisegen::Settings settings = noisegen::askSettings(NDATA);
  noisegen::generate(settings, NDATA);
}
