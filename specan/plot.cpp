// --plot: the picture of a table, drawn by specplot's code for specan's tables
// (specplot/specan_table.h, specplot/spectrogram_table.h) and gnuplot.
#include "plot.h"

#include <cstring>
#include <optional>

#include "inputs.h"
#include "readers/refusal.h"
#include "readers/sample_source.h"
#include "specplot/gnuplot_run.h"
#include "specplot/picture.h"
#include "specplot/spectrogram_table.h"

namespace specan {

// Called by both runSpecan and mergePartials once the names of the tables are known; without
// --plot it does nothing.
void checkPlot(const SpecanOptions& o, const std::vector<std::string>& tables) {
  if (!o.plot) return;
  const std::string& path = *o.plot;
  // The drawing functions dereference formatOf(*o.plot) without a test of their own and rely on
  // this check having passed.
  if (!picture::formatOf(path)) throw Refusal("--plot: " + picture::unknownFormatText(path));
  // Three inputs without --average-inputs make three tables and are refused here. The check also
  // makes tables.front() below valid.
  if (tables.size() != 1)
    throw Refusal("--plot draws one table, and the run writes " + std::to_string(tables.size()) +
                  ": give one input, or --average-inputs");
  for (const std::string& input : o.inputs)
    if (sameFile(path, input))
      throw Refusal(readers::fileLead(path) + "--plot would replace an input: give another name");
  if (sameFile(path, tables.front()))
    throw Refusal(readers::fileLead(path) + "--plot would replace the table: give another name");
  std::string error;
  // Looked for now so that a missing gnuplot is reported before the long streaming, not after it.
  if (!gnuplotrun::locate(error, "specan --plot")) throw Refusal(error);
}

// For a table already in place, which is why every refusal here adds that the table is written.
void drawPlot(const SpecanOptions& o, const std::string& tablePath) {
  if (!o.plot) return;
  if (o.type == SpectrumKind::spectrogram) {
    std::string error;
    const std::optional<figure::Figure> fig =
        spectrogramtable::figureOf(tablePath, tablePath, o.spectrogram.waterfall, error);
    // The test of fig comes first, so draw never dereferences an empty figure; error then holds
    // the text of whichever step failed.
    if (!fig || !picture::draw(*fig, *picture::formatOf(*o.plot), *o.plot, "specan --plot", error))
      throw Refusal(error + "; the table " + tablePath + " is written");
    return;
  }
  std::string error;
  const std::optional<figure::Figure> fig = specantable::figureOf(tablePath, tablePath, o.plotLinear, error);
  if (!fig) throw Refusal(readers::fileLead(tablePath) + "cannot be read back for --plot; the table is written");
  if (!picture::draw(*fig, *picture::formatOf(*o.plot), *o.plot, "specan --plot", error))
    throw Refusal(error + "; the table " + tablePath + " is written");
}

// Here neither file is in place yet: the table arrives as text and tablePath serves only as its
// name. Hence the refusal says that the table was not written either. The caller must have run
// checkPlot and commits the picture itself.
void drawPlotInto(const SpecanOptions& o, const std::string& tablePath, const std::string& tableText,
                  replacefile::ReplacementFile& picture) {
  const figure::Figure fig = specantable::figureOfTable(specantable::readTableText(tableText), tablePath, o.plotLinear);
  if (!picture.open(*o.plot))
    throw Refusal(readers::fileLead(*o.plot) + "cannot be written: " + std::strerror(picture.error()));
  std::string error;
  if (!picture::drawInto(fig, *picture::formatOf(*o.plot), picture, *o.plot, "specan --plot", error))
    throw Refusal(error + ", nor the table " + tablePath);
}

}  // namespace specan
