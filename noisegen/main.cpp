// noisegen: writes two channels of band-limited random noise into a binary data file.
#include "ending.h"
#include "guarded_main.h"
#include "noisegen.h"
#include "program_info.h"

int main(int argc, char** argv) {
  return guardedmain::programMain({programinfo::Program::noisegen, "noisegen", ending::kUtilityFailureBlanks}, argc,
                                  argv, [] {
                                    std::vector<int16_t> NDATA;
                                    noisegen::Settings settings = noisegen::askSettings(NDATA);
                                    noisegen::generate(settings, NDATA);
                                  });
}
