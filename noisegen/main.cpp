// noisegen: writes two channels of band-limited random noise into a binary data file.
#include "common/ending.h"
#include "common/guarded_main.h"
#include "common/program_info.h"
#include "noisegen.h"

int main(int argc, char** argv) {
  return guardedmain::programMain({programinfo::Program::noisegen, "noisegen", ending::kUtilityFailureBlanks}, argc,
                                  argv, [] {
                                    std::vector<int16_t> NDATA;
                                    noisegen::Settings settings = noisegen::askSettings(NDATA);
                                    return noisegen::generate(settings, NDATA);
                                  });
}
