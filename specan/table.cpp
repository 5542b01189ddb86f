// The table.
#include "table.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "common/program_info.h"

namespace specan {
namespace {

/// "ch1_" before the columns of channel c of a table of several channels; "" for one.
std::string channelPrefix(size_t c, size_t channels) { return channels > 1 ? "ch" + std::to_string(c + 1) + "_" : ""; }

/// The columns of the autospectrum of one channel, named `name` ("psd", "psd_x").
void autoColumns(const SpecanOptions& o, const AnalysisResult& r, const std::string& name, const std::string& u,
                 std::vector<std::string>& names) {
  // With the unit v, an amplitude column is amplitude_v_rms and a density column psd_v2_per_hz. A
  // cross spectrum's two autospectra count as densities.
  const bool amplitude = o.type == SpectrumKind::amplitude;
  const std::string valueUnit = amplitude ? u + "_rms" : u + "2_per_hz";
  names.push_back(name + "_" + valueUnit);
  if (r.randomErrors) names.push_back(name + "_random_error");
  // Looks at channel 0 whichever channel is being named, while autoValues looks at its own. Bounds
  // must therefore exist for both channels or for neither, or names and values would shift apart.
  if (!r.estimate.spectrumBounds[0].lower.empty()) {
    names.push_back(name + "_lower_" + valueUnit);
    names.push_back(name + "_upper_" + valueUnit);
  }
}

/// The values of one row of the autospectrum of channel c, as autoColumns names them.
void autoValues(const AnalysisResult& r, size_t c, size_t b, std::vector<double>& row) {
  // Appends to the row without clearing it, in the order value, error, lower, upper. A change of
  // order here needs the same change in autoColumns.
  const spectrum::engine::WelchResult& e = r.estimate;
  row.push_back(e.spectrum[c][b]);
  if (r.randomErrors) row.push_back(e.spectrumError[c][b]);
  if (!e.spectrumBounds[c].lower.empty()) {
    row.push_back(e.spectrumBounds[c].lower[b]);
    row.push_back(e.spectrumBounds[c].upper[b]);
  }
}

/// The values of one row of the cross spectrum, as columnNames names them; phases in degrees.
void crossValues(const AnalysisResult& r, size_t b, std::vector<double>& row) {
  const spectrum::engine::WelchResult& e = r.estimate;
  // The engine's phases are in radians. Only phases, their errors and their bounds are multiplied,
  // not magnitudes or coherences.
  row.insert(row.end(), {e.magnitude[b], e.phase[b] * kDegrees, e.adjustedPhase[b] * kDegrees, e.coherence[b]});
  if (r.randomErrors) row.insert(row.end(), {e.magnitudeError[b], e.phaseError[b] * kDegrees, e.coherenceError[b]});
  if (!e.magnitudeBounds.lower.empty())
    row.insert(row.end(), {e.magnitudeBounds.lower[b], e.magnitudeBounds.upper[b], e.phaseBounds.lower[b] * kDegrees,
                           e.phaseBounds.upper[b] * kDegrees, e.coherenceBounds.lower[b], e.coherenceBounds.upper[b]});
  // The two autospectra end the row, channel 1 as psd_x and channel 2 as psd_y.
  autoValues(r, 0, b, row);
  autoValues(r, 1, b, row);
}

// An empty second spectrum marks a table of one channel.
size_t channelsOf(const AnalysisResult& r) { return r.estimate.spectrum[1].empty() ? 1 : 2; }

}  // namespace

void appendNumber(std::string& out, double value) {
  // As printf's %.9g writes it (std::to_chars' general form with a precision
  // is specified so), without printf's cost per call.
  char text[40];
  // Nine significant digits need at most 16 characters, as in -1.23456789e-308, so the buffer
  // always suffices and the error code is not looked at. The text has no terminating zero, so its
  // end is written.ptr. The decimal point does not depend on the locale.
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 9);
  out.append(text, written.ptr);
}

// Gives 48000 for 48000 and 1.23456789e+09 for 1234567890.
std::string numberText(double value) {
  std::string text;
  appendNumber(text, value);
  return text;
}

std::string lowerCase(std::string text) {
  // The character goes to tolower as unsigned char, because a negative value other than EOF is
  // undefined there.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Puts a comma and a space between the parts; an empty list gives "".
std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (size_t k = 0; k < parts.size(); ++k) text += (k ? ", " : "") + parts[k];
  return text;
}

// Without a filter the line is the prefix and the filter's own text. Otherwise the section count
// and settling time follow in brackets.
std::string filterLine(const RunReport& report) {
  return "filter: " + report.filter.text +
         (report.filter.kind == filter::Kind::none
              ? ""
              : " (" + std::to_string(report.filter.sections) + " sections, settles in about " +
                    std::to_string(report.settlingSamples) + " samples)");
}

// The shorter form for summaryText, which adds the prefix itself. It leaves out the sections.
std::string settlingText(const RunReport& report) {
  if (report.filter.kind == filter::Kind::none) return "none";
  return report.filter.text + ", settles in about " + std::to_string(report.settlingSamples) + " samples";
}

namespace {

/// Appends the row's values as writeNumberRows writes them.
void appendRowText(std::string& text, const std::vector<double>& row) {
  for (size_t k = 0; k < row.size(); ++k) {
    if (k > 0) text += ',';
    appendNumber(text, row[k]);
  }
  text += '\n';
}

}  // namespace

// Threads format blocks of 128 rows, each into its own string, so they share no output. valuesOf
// is called from several threads at once and must be fit for that. The whole text is in memory
// before any of it is written.
void writeNumberRows(std::FILE* file, size_t rows, const RowValues& valuesOf, int threads) {
  constexpr size_t kRowsPerBlock = 128;
  // Rounded up: 1025 rows make 9 blocks, the last with a single row. No rows make no blocks, and
  // nothing is written.
  std::vector<std::string> texts((rows + kRowsPerBlock - 1) / kRowsPerBlock);
  // Limits the loop to the asked number of threads, and a count below 1 becomes 1.
  tbb::task_arena arena(std::max(1, threads));
  arena.execute([&] {
    tbb::parallel_for(size_t(0), texts.size(), [&](size_t block) {
      std::vector<double> row;
      for (size_t b = block * kRowsPerBlock; b < std::min(rows, (block + 1) * kRowsPerBlock); ++b) {
        // valuesOf appends, so without this each line would repeat the values of the rows before
        // it.
        row.clear();
        valuesOf(b, row);
        appendRowText(texts[block], row);
      }
    });
  });
  // Written by one thread in block order, which keeps the rows in sequence whichever block was
  // done first.
  for (const std::string& text : texts) std::fwrite(text.data(), 1, text.size(), file);
}

// The names must match, in number and order, the values that writeTable's callback puts in a row.
std::vector<std::string> columnNames(const SpecanOptions& o, const RunReport& report, const TableReport& table) {
  const AnalysisResult& r = table.result;
  const std::string u = lowerCase(report.unit);
  std::vector<std::string> names{"frequency_hz"};
  if (o.type != SpectrumKind::cross) {
    const std::string name = o.type == SpectrumKind::psd ? "psd" : "amplitude";
    // Two channels give ch1_psd_v2_per_hz and ch2_psd_v2_per_hz; a single one has no prefix.
    for (size_t c = 0; c < channelsOf(r); ++c) autoColumns(o, r, channelPrefix(c, channelsOf(r)) + name, u, names);
    return names;
  }
  // Only the magnitude takes a unit from the samples, so only its name is completed.
  for (const char* n : {"cross_magnitude_", "phase_deg", "adjusted_phase_deg", "coherence"})
    names.push_back(std::string(n) + (std::string(n) == "cross_magnitude_" ? u + "2_per_hz" : ""));
  if (r.randomErrors)
    for (const char* n : {"magnitude_random_error", "phase_random_error_deg", "coherence_random_error"})
      names.push_back(n);
  if (!r.estimate.magnitudeBounds.lower.empty())
    for (const std::string& n : {"cross_magnitude_lower_" + u + "2_per_hz", "cross_magnitude_upper_" + u + "2_per_hz",
                                 std::string("phase_lower_deg"), std::string("phase_upper_deg"),
                                 std::string("coherence_lower"), std::string("coherence_upper")})
      names.push_back(n);
  // These follow the cross columns, as crossValues appends the two autospectra last.
  autoColumns(o, r, "psd_x", u, names);
  autoColumns(o, r, "psd_y", u, names);
  return names;
}

void addSegmentingLines(std::vector<std::string>& lines, const SpecanOptions& o, const RunReport& report, double df,
                        const WindowFigures& window) {
  lines.push_back("segment_points: " + std::to_string(report.segment));
  lines.push_back("delta_f_hz: " + numberText(df));
  lines.push_back("overlap_percent: " + std::to_string(o.overlap) + " (step " + std::to_string(report.step) +
                  " points)");
  lines.push_back("window: " + std::string(nameOf(o.window)));
  lines.push_back("enbw_bins: " + numberText(window.enbwBins));
  lines.push_back("enbw_hz: " + numberText(window.enbwHz));
  lines.push_back("scalloping_loss_db: " + numberText(window.scallopingDb));
  lines.push_back("detrend: " + std::string(nameOf(o.detrend)));
  lines.push_back(filterLine(report));
  lines.push_back("tail: " + std::string(nameOf(o.tail)));
}

std::vector<std::string> settingLines(const SpecanOptions& o, const RunReport& report, const TableReport& table) {
  const AnalysisResult& r = table.result;
  std::vector<std::string> lines;
  std::vector<std::string> paths, channels, dropped;
  // Paths and dropped counts are listed for each input. Format, channels and rate are taken from
  // the first one, so the table must have at least one input.
  for (const InputReport& in : table.inputs) {
    paths.push_back(in.path);
    channels.push_back(joined(in.channelNames));
    dropped.push_back(std::to_string(in.dropped));
  }
  lines.push_back("input: " + joined(paths));
  lines.push_back("format: " + table.inputs.front().format);
  lines.push_back("channels: " + channels.front());
  lines.push_back("unit: " + report.unit + (o.scale ? " (samples times " + numberText(*o.scale) + ")" : ""));
  lines.push_back("rate_hz: " + numberText(table.inputs.front().rate));
  lines.push_back("type: " + std::string(nameOf(o.type)));
  addSegmentingLines(lines, o, report, r.estimate.df, r.window);
  lines.push_back("samples_dropped: " + joined(dropped));
  lines.push_back("average: " + std::string(nameOf(o.average)));
  lines.push_back("segments_averaged: " + std::to_string(r.estimate.segments));
  lines.push_back("nu: " + numberText(r.nu));
  if (!r.randomErrors)
    lines.push_back(std::string("random_errors: none; they hold for --average mean only, not ") + nameOf(o.average));
  // The line is there only when a confidence level was given.
  if (o.confidence) lines.push_back("confidence: " + numberText(*o.confidence));
  // One channel gives rms_v, two give rms_v_ch1 and rms_v_ch2.
  const size_t count = channelsOf(r);
  for (size_t c = 0; c < count; ++c)
    lines.push_back("rms_" + lowerCase(report.unit) + (count > 1 ? "_ch" + std::to_string(c + 1) : "") + ": " +
                    numberText(r.estimate.channel[c].rms));
  if (o.type == SpectrumKind::cross) {
    lines.push_back("rxy0_" + lowerCase(report.unit) + "2: " + numberText(r.estimate.rxy0));
    lines.push_back(
        "phase: degrees of Gxy = X conj(Y), channel 1 minus channel 2; positive when channel 2 lags channel 1");
  }
  return lines;
}

// The count includes the first line itself, as in the spectrogram's tableHead.
void writeCommentLines(std::FILE* file, const std::vector<std::string>& lines) {
  std::fprintf(file, "# specan %s: %zu comment lines, then the header line\n",
               std::string(programinfo::version()).c_str(), lines.size() + 1);
  for (const std::string& line : lines) std::fprintf(file, "# %s\n", line.c_str());
}

// Writes the comment lines, the header line and the rows in turn to the same stream.
void writeTable(std::FILE* file, const SpecanOptions& o, const RunReport& report, const TableReport& table) {
  writeCommentLines(file, settingLines(o, report, table));
  const std::vector<std::string> names = columnNames(o, report, table);
  for (size_t k = 0; k < names.size(); ++k) std::fprintf(file, "%s%s", k ? "," : "", names[k].c_str());
  std::fputc('\n', file);
  const AnalysisResult& r = table.result;
  writeNumberRows(
      file, r.estimate.frequency.size(),
      [&](size_t b, std::vector<double>& row) {
        // The frequency comes first, as in columnNames. The callback only reads the result, so the
        // threads of writeNumberRows can share it.
        row.push_back(r.estimate.frequency[b]);
        if (o.type != SpectrumKind::cross) {
          for (size_t c = 0; c < channelsOf(r); ++c) autoValues(r, c, b, row);
        } else {
          crossValues(r, b, row);
        }
      },
      report.threads);
}

}  // namespace specan
