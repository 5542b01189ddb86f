// datagen: turns an ASCII file of samples into a binary data file.
#include "common/ending.h"
#include "common/guarded_main.h"
#include "common/program_info.h"
#include "datagen.h"

int main(int argc, char** argv) {
  const guardedmain::ProgramSetUp setUp{programinfo::Program::datagen, "datagen", ending::kUtilityFailureBlanks};
  return guardedmain::programMain(setUp, argc, argv, [] {
    datagen::Samples samples;
    datagen::Settings settings = datagen::askSettings(samples);
    return datagen::convert(settings, samples);
  });
}
