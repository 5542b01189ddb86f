// noisegen: writes two channels of band-limited random noise into a binary data file.
#include "noisegen.h"

int main() {
  std::vector<int16_t> NDATA;
  noisegen::Settings settings = noisegen::askSettings(NDATA);
  noisegen::generate(settings, NDATA);
}
