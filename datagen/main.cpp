// datagen: turns an ASCII file of samples into a binary data file.
#include "datagen.h"

int main() {
  datagen::Samples samples;
  datagen::Settings settings = datagen::askSettings(samples);
  datagen::convert(settings, samples);
}
