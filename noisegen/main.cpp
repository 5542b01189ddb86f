// noisegen: writes two channels of band-limited random noise into a binary data file.
#include "interrupts.h"
#include "noisegen.h"
#include "program_info.h"

int main(int argc, char** argv) {
  programinfo::answerInfoRequest(programinfo::Program::noisegen, argc, argv);
  interrupts::install();
  std::vector<int16_t> NDATA;
  noisegen::Settings settings = noisegen::askSettings(NDATA);
  noisegen::generate(settings, NDATA);
}
