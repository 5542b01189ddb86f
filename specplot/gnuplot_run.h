// Finding gnuplot and running it on a script, without a shell: the script goes
// to its standard input, the picture comes from its standard output.
#pragma once

#include <optional>
#include <string>

namespace gnuplotrun {

/// The environment variable that names another gnuplot binary.
inline constexpr const char* kBinaryVariable = "SPECPLOT_GNUPLOT";

/// The gnuplot to run: $SPECPLOT_GNUPLOT when set, else "gnuplot", searched on PATH
/// unless it holds a "/". Nothing, with `error` saying what to install (and that
/// `program` draws with it), when it is missing.
std::optional<std::string> locate(std::string& error, const std::string& program = "specplot");

/// Runs program with the script on its standard input and its standard output on
/// outputFd. Its messages go to our standard error. True when it exited with status 0;
/// else `error` says how it ended.
bool run(const std::string& program, const std::string& script, int outputFd, std::string& error);

}  // namespace gnuplotrun
