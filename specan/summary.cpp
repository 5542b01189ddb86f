// The summary.
#include "summary.h"

#include "frf_table.h"
#include "json_text.h"
#include "spectrogram_run.h"
#include "table.h"

namespace specan {
// The other two kinds of run are passed on first. A spectrogram's tables leave the channel figures
// below unset and hold rows in the segment count, so they must not reach this loop.
std::string summaryText(const SpecanOptions& o, const RunReport& report) {
  if (report.frf) return frfSummaryText(o, report);
  if (o.type == SpectrumKind::spectrogram) return spectrogramSummaryText(o, report);
  std::string text;
  for (const TableReport& table : report.tables) {
    const AnalysisResult& r = table.result;
    // A table can rest on several inputs, and each gets a line with its own counts, while the
    // figures after them belong to the table as a whole.
    for (const InputReport& in : table.inputs)
      text += "input: " + in.path + " (" + in.format + ", " + numberText(in.rate) + " Hz, " +
              std::to_string(in.samples) + " samples, " + std::to_string(in.segments) + " segments, " +
              std::to_string(in.dropped) + " samples dropped)\n";
    text += "table: " + table.output + "\n";
    text += "segment: " + std::to_string(report.segment) + " points, delta f " + numberText(r.estimate.df) +
            " Hz, overlap " + std::to_string(o.overlap) + "%, window " + nameOf(o.window) + " (ENBW " +
            numberText(r.window.enbwBins) + " bins)\n";
    text += "filter: " + settlingText(report) + "\n";
    text += "segments averaged: " + std::to_string(r.estimate.segments) + " (" + nameOf(o.average) + "), nu " +
            numberText(r.nu) + "\n";
    // Printed only when the errors are missing, to say why. A run that has them gets no line.
    if (!r.randomErrors) text += "random errors: not given; they hold for --average mean only\n";
    // The first input's names set how many rms lines there are, and the index is also the
    // channel's place in the estimate, so there must be no more names than channels there.
    const std::vector<std::string>& names = table.inputs.front().channelNames;
    for (size_t c = 0; c < names.size(); ++c)
      text += "rms " + names[c] + ": " + numberText(r.estimate.channel[c].rms) + " " + report.unit + "\n";
    // A product of two channels, hence the squared unit. Only a cross spectrum has it.
    if (o.type == SpectrumKind::cross) text += "Rxy(0): " + numberText(r.estimate.rxy0) + " " + report.unit + "^2\n";
  }
  text += "threads: " + std::to_string(report.threads) + "\n";
  return text;
}

// Makes the same choice in the same order as summaryText, so both forms describe the same kind of
// run.
std::string summaryJson(const SpecanOptions& o, const RunReport& report) {
  if (report.frf) return frfSummaryJson(o, report);
  if (o.type == SpectrumKind::spectrogram) return spectrogramSummaryJson(o, report);
  std::string text = "{\"tables\":[";
  for (size_t t = 0; t < report.tables.size(); ++t) {
    const TableReport& table = report.tables[t];
    const AnalysisResult& r = table.result;
    text += std::string(t ? "," : "") + "{\"output\":" + jsonString(table.output) + ",\"inputs\":[";
    for (size_t k = 0; k < table.inputs.size(); ++k) {
      const InputReport& in = table.inputs[k];
      text += std::string(k ? "," : "") + "{\"path\":" + jsonString(in.path) + ",\"format\":" + jsonString(in.format) +
              ",\"rate_hz\":" + jsonNumber(in.rate) + ",\"samples\":" + std::to_string(in.samples) +
              ",\"segments\":" + std::to_string(in.segments) + ",\"samples_dropped\":" + std::to_string(in.dropped) +
              "}";
    }
    // Unlike the text, random_errors is present in either case, as true or false.
    text += "],\"segments_averaged\":" + std::to_string(r.estimate.segments) + ",\"nu\":" + jsonNumber(r.nu) +
            ",\"delta_f_hz\":" + jsonNumber(r.estimate.df) + ",\"enbw_bins\":" + jsonNumber(r.window.enbwBins) +
            ",\"random_errors\":" + (r.randomErrors ? "true" : "false") + ",\"rms\":[";
    // The rms values stand in channel order without names, so a reader has to go by position.
    for (size_t c = 0; c < table.inputs.front().channelNames.size(); ++c)
      text += std::string(c ? "," : "") + jsonNumber(r.estimate.channel[c].rms);
    text += "]";
    // The key is left out for the other types, so a reader must test for it.
    if (o.type == SpectrumKind::cross) text += ",\"rxy0\":" + jsonNumber(r.estimate.rxy0);
    text += "}";
  }
  // Settings common to the tables are given once, after the array. The closing newline makes the
  // whole object one line.
  text += "],\"type\":" + jsonString(nameOf(o.type)) + ",\"unit\":" + jsonString(report.unit) +
          ",\"segment\":" + std::to_string(report.segment) + ",\"overlap_percent\":" + std::to_string(o.overlap) +
          ",\"window\":" + jsonString(nameOf(o.window)) + ",\"detrend\":" + jsonString(nameOf(o.detrend)) +
          ",\"average\":" + jsonString(nameOf(o.average)) + ",\"filter\":" + jsonString(report.filter.text) +
          ",\"settling_samples\":" + std::to_string(report.settlingSamples) +
          ",\"threads\":" + std::to_string(report.threads) + "}\n";
  return text;
}

}  // namespace specan
