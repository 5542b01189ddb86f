// What each program tells about itself on --help (-h) and --version.
//
// These answers are for a person at a shell: plain text lines ended by "\n"
// on standard output, outside the console line discipline of the dialogues,
// and the program ends with status 0 before its first question.
#pragma once

#include <string>
#include <string_view>

namespace programinfo {

/// The programs of the suite.
enum class Program { spectrum, datagen, noisegen, coefgen };

/// The suite's version, as the build defines it once (project() in CMakeLists.txt).
std::string_view version();

/// The --version text of a program: "<name> (spectral analysis suite) <version>" and a line end.
std::string versionText(Program program);

/// The --help text of a program: usage, what it does, reads and writes, the
/// exit statuses and where the manual is.
std::string helpText(Program program);

/// Answers --help, -h or --version: when one of them is among the arguments
/// (the first of them counts), prints its text and ends with status 0.
/// Otherwise returns, and the program goes on as without this call: every
/// other argument keeps its meaning (or, for the utilities, stays ignored).
void answerInfoRequest(Program program, int argc, char** argv);

}  // namespace programinfo
