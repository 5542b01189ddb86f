// The --help and --version texts of the four programs, and their answering.
#include "program_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "suite_version.h"

namespace programinfo {
namespace {

// Joins string constants into a help or version text and prints the one asked for, ending the
// process there. answerInfoRequest scans the arguments and, on a match, hands the finished text to
// printAndExit, which does not return; without a match it returns having printed nothing. helpText
// puts together the program's own part, an exit status table, the shared options and the manual
// line, while versionText needs just the name and the version. Both take the name from nameOf, so
// a new enumerator needs a case there and in helpText.
const char* nameOf(Program program) {
  switch (program) {
    case Program::spectrum: return "spectrum";
    case Program::datagen: return "datagen";
    case Program::noisegen: return "noisegen";
    case Program::coefgen: return "coefgen";
  }
  // Reached only by a value that is none of the four enumerators. The switch has no default, so a
  // compiler that warns about unhandled enumerators can point at a case left out.
  return "";
}

// Each help text is the program's own part, then its exit statuses, the
// options and the line naming its manual.

const char* const kSpectrumExitStatus =
    "Exit status:\n"
    "  0      all selected files done\n"
    "  1      failed (the message above the closing line tells why)\n"
    "  2      done, but some selected data files were missing and skipped\n"
    "  128+N  ended by signal N\n";

// Lacks the line for status 2, which helpText shows for spectrum alone. Like the table above, it
// ends without an empty line, since helpText adds one before the options.
const char* const kUtilityExitStatus =
    "Exit status:\n"
    "  0      done\n"
    "  1      failed (the message above the closing line tells why)\n"
    "  128+N  ended by signal N\n";

// Part of all four help texts. The spellings must match the comparisons in answerInfoRequest,
// where --version has no short form.
const char* const kOptions =
    "  -h, --help     show this text and exit\n"
    "      --version  show the version and exit\n";

// Ends with an empty line, as the other three own parts do, because helpText appends the exit
// statuses directly behind it.
const char* const kSpectrumHelp =
    "Usage: spectrum [STEM ...]\n"
    "       spectrum --help | --version\n"
    "\n"
    "Spectral analysis of binary data files of one or two channels: converts the\n"
    "samples into volts or another quantity, removes the mean or a trend, filters,\n"
    "tapers, transforms the records and averages an amplitude, power or cross\n"
    "spectrum (with phase, coherence and random errors) into a listing file.\n"
    "\n"
    "With up to five four-character stems (A001 for A001.DAT) it processes those\n"
    "files; without arguments it asks for a letter and the file numbers. Then it\n"
    "asks for the processing options, one answer per line on standard input, so\n"
    "an answers file works as well as the keyboard:  spectrum A001 < A001.ans\n"
    "\n"
    "The first answer must match how the data file was written: V or O for\n"
    "16-bit counts, R for single-precision values; the header does not tell.\n"
    "Listings: amplitude in unit*s, power in unit^2/Hz, phase in radians\n"
    "(channel 1 minus channel 2), its standard deviation in degrees.\n"
    "\n"
    "Reads   SPECTRUM.CFG in the current folder (optional: data folder, scratch\n"
    "        folder, listing extension); the data files STEM.DAT; for a\n"
    "        conversion into another quantity the coefficient file xCON.PRN or\n"
    "        xCON.DAT (xCON2.PRN or xCON2.DAT for the second channel).\n"
    "Writes  the listing STEMA.PRN, STEMP.PRN or STEMC.PRN (and STEME.PRN, the\n"
    "        error listing of a cross spectrum with coherence) beside the data\n"
    "        file; the scratch files STEM.TRF, .TR2, .TAP, .TP2 and the lock file\n"
    "        STEM.LCK only while it runs.\n"
    "\n"
    "SPECTRUM_THREADS=N works on N records at once (default: every processor, at\n"
    "most 8; 1: one record after another); the results are the same for any N.\n"
    "SPECTRUM_SCRATCH=none writes no scratch files and needs no space for them;\n"
    "the console and listings are the same as with them (the default, files).\n"
    "\n";

const char* const kDatagenHelp =
    "Usage: datagen\n"
    "       datagen --help | --version\n"
    "\n"
    "Turns an ASCII file of samples into a binary data file for spectrum: 16-bit\n"
    "converter counts or single-precision values, one or two channels, with the\n"
    "sampling interval and a gain code per channel in the file header.\n"
    "\n"
    "It asks for the sample type, the channels, the points per record (a power of\n"
    "two), the record count, the sampling interval, the gain codes and the\n"
    "four-character stem NAME, one answer per line on standard input.\n"
    "\n"
    "Reads   NAME.ASC: the samples in free form, each record from a new line.\n"
    "Writes  NAME.DAT.\n"
    "\n";

const char* const kNoisegenHelp =
    "Usage: noisegen\n"
    "       noisegen --help | --version\n"
    "\n"
    "Writes two channels of band-limited random noise, as 16-bit counts, into a\n"
    "binary data file for spectrum: white noise shaped for each channel by a\n"
    "cascade of band-pass sections.\n"
    "\n"
    "It asks for the low and high cutoff of each channel, the sampling interval,\n"
    "the number of sections, the points per channel per record, the record\n"
    "count, a negative seed and the four-character stem NAME, one answer per\n"
    "line on standard input.\n"
    "\n"
    "Reads   nothing but the answers.\n"
    "Writes  NAME.DAT.\n"
    "\n";

const char* const kCoefgenHelp =
    "Usage: coefgen\n"
    "       coefgen --help | --version\n"
    "\n"
    "Turns an ASCII list of conversion polynomials, five coefficients c1 ... c5\n"
    "per data file number (value = c1 + c2*v + c3*v^2 + c4*v^3 + c5*v^4 for v\n"
    "volts), into the binary coefficient file that spectrum reads when a channel\n"
    "is converted into another quantity.\n"
    "\n"
    "It asks for the letter x of the data files, the channel, the number of sets,\n"
    "the number of the first data file and the four-character stem NAME, one\n"
    "answer per line on standard input.\n"
    "\n"
    "Reads   NAME.ASC: the sets one after another, numbers in free form.\n"
    "Writes  xCON.DAT (channel 1) or xCON2.DAT (channel 2).\n"
    "\n";

/// Writes the text to standard output and ends with status 0 (1 when it cannot be written).
[[noreturn]] void printAndExit(const std::string& text) {
  // The items are one byte each, so fwrite returns the number of bytes taken, and a count below
  // size() means the text was cut short.
  bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // The flush stands left of && so that it runs even after a short write. It is needed because the
  // text may still sit in the stream's buffer, where a full disk shows only once it is flushed.
  written = std::fflush(stdout) == 0 && written;
  std::exit(written ? 0 : 1);
}

}  // namespace

std::string_view version() { return SUITE_VERSION; }

// For datagen the line begins "datagen (spectral analysis suite) " and goes on with the version;
// the view is turned into a string so that + can join it.
std::string versionText(Program program) {
  return std::string(nameOf(program)) + " (spectral analysis suite) " + std::string(version()) + "\n";
}

std::string helpText(Program program) {
  // Stays empty for a value outside the enumerators; the text then still has its general parts.
  const char* own = "";
  switch (program) {
    case Program::spectrum: own = kSpectrumHelp; break;
    case Program::datagen: own = kDatagenHelp; break;
    case Program::noisegen: own = kNoisegenHelp; break;
    case Program::coefgen: own = kCoefgenHelp; break;
  }
  const char* exitStatus = program == Program::spectrum ? kSpectrumExitStatus : kUtilityExitStatus;
  // Starting from a std::string makes each + a concatenation; two plain char pointers cannot be
  // added.
  return std::string(own) + exitStatus + "\n" + kOptions + "\n" + "The manual: man " + nameOf(program) + "\n";
}

void answerInfoRequest(Program program, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    // Whole arguments are compared, case included, and the first match ends the scan: "A001
    // --version -h" prints the version, while "--HELP" passes as an ordinary argument.
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) printAndExit(helpText(program));
    if (std::strcmp(argv[i], "--version") == 0) printAndExit(versionText(program));
  }
}

}  // namespace programinfo
