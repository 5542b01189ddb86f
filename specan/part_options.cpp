// --partial and --merge, parsed with CLI11.
#include "part_options.h"

#include <CLI/CLI.hpp>

namespace specan {

// Both options bind by reference, so o must outlive the parse. CLI11 looks up --output by name in
// excludes, so that option has to be registered before this call.
void addPartOptions(CLI::App& app, SpecanOptions& o) {
  auto* partial = app.add_option("--partial", o.parts.partial,
                                 "write what the average over the inputs is made of (its sums, counts and "
                                 "settings) into OUT.part, for --merge, instead of the table")
                      ->option_text("OUT.part")
                      ->excludes("--output")
                      ->each([&o](const std::string& path) {
                        // Goes through the ordinary output checks of runSpecan, which refuse an
                        // output that is also an input.
                        o.output = path;
                        o.averageInputs = true;
                      });
  app.add_option("--merge", o.parts.merge,
                 "add the parts given as the inputs (made by --partial with the same settings) and write their "
                 "table into OUT.csv, as --average-inputs over their recordings would")
      ->option_text("OUT.csv")
      ->excludes(partial)
      ->excludes("--output");
}

}  // namespace specan
