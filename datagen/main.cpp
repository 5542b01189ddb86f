// datagen: turns an ASCII file of samples into a binary data file.
#include "datagen.h"
#include "interrupts.h"
#include "program_info.h"

int main(int argc, char** argv) {
  programinfo::answerInfoRequest(programinfo::Program::datagen, argc, argv);
  interrupts::install();
  datagen::Samples samples;
  datagen::Settings settings = datagen::askSettings(samples);
  datagen::convert(settings, samples);
}
