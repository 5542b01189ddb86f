// The tables of several channels in one pass.
#include "frf_table.h"

#include <cmath>

#include "engine/peaks.h"
#include "json_text.h"
#include "table.h"

namespace specan {
namespace {

namespace engine = spectrum::engine;

/// A column of the table: its name and its values times a factor.
struct Column {
  std::string name;
  // Points into the estimate, or into the adjusted phases held by writeFrfTable, so those vectors
  // must stay alive and unmoved until writeRows has finished.
  const std::vector<double>* values;
  // Applied only as a row is written: the phase columns carry kDegrees here, so the estimate
  // itself keeps its own unit and no converted copy is made.
  double factor = 1.0;
};

/// An autospectrum's columns: the density, its random error, its bounds.
void densityColumns(const std::string& name, const std::string& u, const std::vector<double>& g,
                    const std::vector<double>& error, const engine::Bounds& bounds, std::vector<Column>& out) {
  // The unit goes last, after any suffix: name "gxx" with u "g" gives gxx_g2_per_hz and
  // gxx_lower_g2_per_hz, while the random error, being a ratio, has no unit.
  const std::string unit = "_" + u + "2_per_hz";
  out.push_back({name + unit, &g});
  out.push_back({name + "_random_error", &error});
  // Empty bounds leave out both columns, so the width of the table depends on them; lower stands
  // for the pair, and upper is not tested apart.
  if (!bounds.lower.empty()) {
    out.push_back({name + "_lower" + unit, &bounds.lower});
    out.push_back({name + "_upper" + unit, &bounds.upper});
  }
}

/// head followed by tail.
std::string named(std::string head, const std::string& tail) {
  head += tail;
  return head;
}

/// "r2_" before the columns of response 2 of a table of several; "" for one.
std::string groupPrefix(const FrfTable& t, size_t r) {
  // The number is the response's place in the whole input, not in this table: r = 2 in a table of
  // several gives "r3_". A table of one response has no prefix, whichever response it holds.
  return t.responses.size() > 1 ? "r" + std::to_string(r + 1) + "_" : "";
}

// Appends the reference's density once, then one group of columns per response in the order of
// t.responses. The column order here is the order of the file, as writeRows walks the same vector
// for its header and its rows.
void frfColumns(const FrfInputReport& in, const FrfTable& t, const std::string& u, std::vector<Column>& out) {
  const engine::FrfResult& e = in.result;
  densityColumns("gxx", u, e.spectra.reference, e.spectrumError, e.referenceBounds, out);
  const std::string density = "_" + u + "2_per_hz";
  for (size_t r : t.responses) {
    const std::string p = groupPrefix(t, r);
    const engine::ResponseFrf& h = e.responses[r];
    const engine::ResponseSpectra& y = e.spectra.responses[r];
    // H1 and H2 differ only by a real factor, so both phase columns point to the one h.phase. The
    // Gyy error likewise points to e.spectrumError, which is shared by the reference and every
    // response.
    out.insert(out.end(), {{p + "h1_magnitude", &h.h1},
                           {p + "h1_phase_deg", &h.phase, kDegrees},
                           {p + "h1_adjusted_phase_deg", &h.adjustedPhase, kDegrees},
                           {p + "h2_magnitude", &h.h2},
                           {p + "h2_phase_deg", &h.phase, kDegrees},
                           {p + "coherence", &y.coherence},
                           {named(p + "gyy", density), &y.autoSpectrum},
                           {named(p + "gxy_magnitude", density), &y.magnitude},
                           {p + "h_random_error", &h.gainError},
                           {p + "phase_random_error_deg", &h.phaseError, kDegrees},
                           {p + "coherence_random_error", &h.coherenceError},
                           {p + "gyy_random_error", &e.spectrumError},
                           {p + "gxy_magnitude_random_error", &h.magnitudeError}});
    // The H1 bounds stand for all the bounds of this response: when they are empty the whole
    // second group is left out, and the loop goes on to the next response.
    if (h.h1Bounds.lower.empty()) continue;
    out.insert(out.end(), {{p + "h1_lower", &h.h1Bounds.lower},
                           {p + "h1_upper", &h.h1Bounds.upper},
                           {p + "h2_lower", &h.h2Bounds.lower},
                           {p + "h2_upper", &h.h2Bounds.upper},
                           {p + "phase_lower_deg", &h.phaseBounds.lower, kDegrees},
                           {p + "phase_upper_deg", &h.phaseBounds.upper, kDegrees},
                           {p + "coherence_lower", &h.coherenceBounds.lower},
                           {p + "coherence_upper", &h.coherenceBounds.upper},
                           {named(p + "gyy_lower", density), &h.spectrumBounds.lower},
                           {named(p + "gyy_upper", density), &h.spectrumBounds.upper},
                           {named(p + "gxy_magnitude_lower", density), &h.magnitudeBounds.lower},
                           {named(p + "gxy_magnitude_upper", density), &h.magnitudeBounds.upper}});
  }
}

/// Negated adjusted phases of H1: the cross listing's convention, channel 1 minus channel 2.
std::vector<std::vector<double>> crossAdjusted(const engine::FrfResult& e) {
  std::vector<std::vector<double>> out;
  for (const engine::ResponseFrf& h : e.responses) {
    // One copy per response, whether or not the table lists it, so the result can be indexed by
    // the same r as e.responses. The estimate is const and its own phases keep their sign.
    out.push_back(h.adjustedPhase);
    for (double& v : out.back()) v = -v;
  }
  return out;
}

// Lists the cross group of each response first, then the reference's density, then each response's
// density, which is why t.responses is walked twice. `adjusted` must outlive `out`, whose columns
// point into it.
void crossColumns(const FrfInputReport& in, const FrfTable& t, const std::string& u,
                  const std::vector<std::vector<double>>& adjusted, std::vector<Column>& out) {
  const engine::FrfResult& e = in.result;
  for (size_t r : t.responses) {
    const std::string p = groupPrefix(t, r);
    const engine::ResponseFrf& h = e.responses[r];
    const engine::ResponseSpectra& y = e.spectra.responses[r];
    // The raw phase comes from h.crossPhase, which needs no change of sign here, while the
    // adjusted phase comes from the negated copies; taking h.adjustedPhase instead would give the
    // two columns opposite conventions.
    out.insert(out.end(), {{named(p + "cross_magnitude_", u + "2_per_hz"), &y.magnitude},
                           {p + "phase_deg", &h.crossPhase, kDegrees},
                           {p + "adjusted_phase_deg", &adjusted[r], kDegrees},
                           {p + "coherence", &y.coherence},
                           {p + "magnitude_random_error", &h.magnitudeError},
                           {p + "phase_random_error_deg", &h.phaseError, kDegrees},
                           {p + "coherence_random_error", &h.coherenceError}});
  }
  // The densities follow all the cross groups rather than sitting inside them, so with two
  // responses the order is r1_ cross, r2_ cross, psd_x, r1_psd_y, r2_psd_y.
  densityColumns("psd_x", u, e.spectra.reference, e.spectrumError, e.referenceBounds, out);
  for (size_t r : t.responses)
    densityColumns(groupPrefix(t, r) + "psd_y", u, e.spectra.responses[r].autoSpectrum, e.spectrumError,
                   e.responses[r].spectrumBounds, out);
}

// Treats the engine's reference as channel 1 and response r as channel r + 2, so r = 0 becomes
// ch2_psd. The numbers are places among the picked channels, not channel numbers in the input. No
// table is taken: every channel is listed.
void psdColumns(const FrfInputReport& in, const std::string& u, std::vector<Column>& out) {
  const engine::FrfResult& e = in.result;
  densityColumns("ch1_psd", u, e.spectra.reference, e.spectrumError, e.referenceBounds, out);
  for (size_t r = 0; r < e.responses.size(); ++r)
    densityColumns("ch" + std::to_string(r + 2) + "_psd", u, e.spectra.responses[r].autoSpectrum, e.spectrumError,
                   e.responses[r].spectrumBounds, out);
}

std::string typeName(FrfKind kind) { return kind == FrfKind::frf ? "frf" : kind == FrfKind::cross ? "cross" : "psd"; }

/// The names of the channels of a table: the reference and its responses, or every channel of a psd.
std::vector<std::string> tableChannels(const FrfInputReport& in, const FrfTable& t, FrfKind kind) {
  const std::vector<std::string>& names = in.input.channelNames;
  // A psd has no reference, so t.responses is not consulted and each channel of the input is
  // named.
  if (kind == FrfKind::psd) return names;
  std::vector<std::string> out{names.front()};
  // names[0] is the reference, so response r is found at r + 1; response 0 is names[1].
  for (size_t r : t.responses) out.push_back(names[r + 1]);
  return out;
}

// Maps a place in channelNames to its summary: 0 is the reference, and channel 3 is responses[2].
// The result refers into the estimate and must not outlive it.
const engine::ChannelSummary& summaryOf(const engine::FrfResult& e, size_t channel) {
  return channel == 0 ? e.spectra.referenceSummary : e.spectra.responses[channel - 1].summary;
}

// Builds the lines that head a table, in the order they are written. Channels are named and
// numbered for this table alone, so tables of one input that hold different responses differ in
// their channels, responses, rms and phase stop lines.
std::vector<std::string> settingLines(const SpecanOptions& o, const RunReport& report, const FrfInputReport& in,
                                      const FrfTable& t, FrfKind kind) {
  const engine::FrfResult& e = in.result;
  const std::vector<std::string> channels = tableChannels(in, t, kind);
  std::vector<std::string> lines;
  lines.push_back("input: " + in.input.path);
  lines.push_back("format: " + in.input.format);
  lines.push_back("channels: " + joined(channels));
  if (kind != FrfKind::psd) {
    lines.push_back("reference: " + channels.front());
    std::vector<std::string> groups;
    // k counts within the table while t.responses[k] is the response's place in the input: the
    // name needs the first, shifted past the reference, and the r label needs the second, to agree
    // with groupPrefix.
    for (size_t k = 0; k < t.responses.size(); ++k)
      groups.push_back((t.responses.size() > 1 ? "r" + std::to_string(t.responses[k] + 1) + " " : "") +
                       channels[k + 1]);
    lines.push_back("responses: " + joined(groups));
  }
  // The scale is mentioned only when the option was given, even if it is 1.
  lines.push_back("unit: " + report.unit + (o.scale ? " (samples times " + numberText(*o.scale) + ")" : ""));
  lines.push_back("rate_hz: " + numberText(in.input.rate));
  lines.push_back("type: " + typeName(kind));
  addSegmentingLines(lines, o, report, e.spectra.df, in.window);
  lines.push_back("samples_dropped: " + std::to_string(in.input.dropped));
  lines.push_back("average: mean");
  lines.push_back("segments_averaged: " + std::to_string(e.spectra.segments));
  lines.push_back("nu: " + numberText(e.degreesOfFreedom));
  if (o.confidence) lines.push_back("confidence: " + numberText(*o.confidence));
  const std::string u = lowerCase(report.unit);
  for (size_t c = 0; c < channels.size(); ++c) {
    // Turns a column of this table back into a channel of the input. For a table that holds only
    // response 2, c = 1 gives channel 3 and the line rms_..._ch4, so the number stays the same
    // however the responses are split among tables.
    const size_t channel = kind == FrfKind::psd || c == 0 ? c : t.responses[c - 1] + 1;
    lines.push_back("rms_" + u + "_ch" + std::to_string(channel + 1) + ": " + numberText(summaryOf(e, channel).rms));
  }
  if (kind == FrfKind::frf) {
    lines.push_back(
        "phase: degrees of H = Gxy/Gxx, Gxy = conj(X) Y: the response's phase minus the reference's, negative when "
        "the response lags its reference (the opposite sign of --type cross)");
    std::vector<std::string> stops;
    for (size_t r : t.responses) {
      const engine::ResponseFrf& h = e.responses[r];
      // There are three cases: no adjustment was made, it stopped at a bin, or it ran to the end.
      // The second tests whether a bin is present, not its value; bin 40 at a df of 0.5 is written
      // as 20 Hz.
      const std::string where = !h.phaseAdjusted ? "not adjusted"
                                : h.phaseStopBin
                                    ? numberText(static_cast<double>(*h.phaseStopBin) * e.spectra.df) + " Hz"
                                    : "none";
      stops.push_back((t.responses.size() > 1 ? "r" + std::to_string(r + 1) + " " : "") + where);
    }
    lines.push_back("adjusted_phase_stops: " + joined(stops) +
                    " (where the phase error exceeds 70 degrees; the adjusted phase is raw beyond)");
  }
  if (kind == FrfKind::cross)
    lines.push_back(
        "phase: degrees of Gxy = X conj(Y), channel 1 (the reference) minus channel 2; positive when channel 2 lags "
        "channel 1");
  return lines;
}

// Every column must hold at least frequency.size() values, since the rows index them without a
// check. The row callback only reads shared data and appends to the row it is handed, which
// matters because the rows are formed with a thread count.
void writeRows(std::FILE* file, const std::vector<double>& frequency, const std::vector<Column>& columns, int threads) {
  std::fputs("frequency_hz", file);
  for (const Column& c : columns) std::fprintf(file, ",%s", c.name.c_str());
  std::fputc('\n', file);
  writeNumberRows(
      file, frequency.size(),
      [&](size_t b, std::vector<double>& row) {
        row.push_back(frequency[b]);
        for (const Column& c : columns) row.push_back((*c.values)[b] * c.factor);
      },
      threads);
}

/// One spectrum whose peaks are listed: its channel, what it is, its values, and the density of its band RMS.
struct PeakSource {
  std::string channel;
  std::string quantity;
  const std::vector<double>* values;
  // Must be the very same pointer as `values` for a psd, because writePeaks compares the addresses
  // to choose how the band RMS is found.
  const std::vector<double>* density;  ///< the density whose band RMS is given (the values for a psd)
};

/// sqrt(df sum w G) over a peak's band, the valleys at its ends counted half.
double bandRms(const std::vector<double>& g, const engine::Peak& p, double df) {
  double sum = 0.0;
  for (size_t k = p.bandLow; k <= p.bandHigh; ++k) {
    // A band end on the first or last bin of the spectrum is its edge, not a valley shared with a
    // neighbouring peak, so it keeps its full weight.
    const bool valley = (k == p.bandLow && k > 0) || (k == p.bandHigh && k + 1 < g.size());
    sum += (valley ? 0.5 : 1.0) * g[k];
  }
  return std::sqrt(df * sum);
}

// Writes the sources one after another, each with ranks starting again at 1. A source with fewer
// than `count` peaks gives fewer rows, and one with none gives no row at all.
void writePeaks(std::FILE* file, const std::vector<std::string>& lines, const std::string& u,
                const std::vector<PeakSource>& sources, double df, size_t count) {
  writeCommentLines(file, lines);
  std::fprintf(file, "channel,quantity,rank,frequency_hz,level,band_rms_%s,band_low_hz,band_high_hz\n", u.c_str());
  for (const PeakSource& s : sources) {
    const std::vector<engine::Peak> peaks = engine::strongestPeaks(*s.values, df, count);
    for (size_t k = 0; k < peaks.size(); ++k) {
      const engine::Peak& p = peaks[k];
      // The engine's own RMS is over the values it searched, which is right only when those are
      // the density. For |H1| the band found on the gain is applied to the response's density
      // instead, so both vectors must have the same bins.
      const double rms = s.density == s.values ? p.rms : bandRms(*s.density, p, df);
      // The frequency is the engine's interpolated one and may fall between bins, while the band
      // ends are whole bins times df.
      std::fprintf(file, "%s,%s,%zu,%s,%s,%s,%s,%s\n", s.channel.c_str(), s.quantity.c_str(), k + 1,
                   numberText(p.frequency).c_str(), numberText(p.level).c_str(), numberText(rms).c_str(),
                   numberText(static_cast<double>(p.bandLow) * df).c_str(),
                   numberText(static_cast<double>(p.bandHigh) * df).c_str());
    }
  }
}

// The opening lines shared by the peak tables of both kinds of run; `count` is the number asked
// for, which may be more than the rows a spectrum gives.
std::vector<std::string> peakLines(const std::string& table, const std::string& input, const std::string& type,
                                   double df, int count) {
  return {"table: " + table, "input: " + input, "type: " + type, "delta_f_hz: " + numberText(df),
          "peaks: the " + std::to_string(count) +
              " strongest local maxima of each spectrum, strongest first; frequency from a parabola through the "
              "logarithms of three bins; band_rms the RMS value of the density over the band between the "
              "neighbouring valleys (valleys counted half)"};
}

}  // namespace

void writeFrfTable(std::FILE* file, const SpecanOptions& o, const RunReport& report, const FrfInputReport& in,
                   const FrfTable& t) {
  // report.frf must be set: it is read without a check, here and in the peak and summary writers.
  const FrfKind kind = report.frf->kind;
  writeCommentLines(file, settingLines(o, report, in, t, kind));
  const std::string u = lowerCase(report.unit);
  std::vector<Column> columns;
  // Kept in this scope because the columns of a cross table point into it until writeRows returns;
  // for the other kinds it stays empty and is not read.
  const std::vector<std::vector<double>> adjusted =
      kind == FrfKind::cross ? crossAdjusted(in.result) : std::vector<std::vector<double>>{};
  if (kind == FrfKind::frf) frfColumns(in, t, u, columns);
  if (kind == FrfKind::cross) crossColumns(in, t, u, adjusted, columns);
  if (kind == FrfKind::psd) psdColumns(in, u, columns);
  writeRows(file, in.result.spectra.frequency, columns, report.threads);
}

// Covers every response of the input in one peak table, even when the responses are split among
// several tables; the first of those is the one named in its heading. Needs in.tables not empty
// and o.frf.peaks set.
void writeFrfPeaks(std::FILE* file, const SpecanOptions& o, const RunReport& report, const FrfInputReport& in) {
  const FrfKind kind = report.frf->kind;
  const engine::FrfResult& e = in.result;
  const std::string u = lowerCase(report.unit);
  const std::vector<std::string>& names = in.input.channelNames;
  std::vector<PeakSource> sources;
  const std::string density = "psd_" + u + "2_per_hz";
  if (kind == FrfKind::frf) {
    // The reference gets no rows here, as it has no gain of its own. Peaks are searched in |H1|,
    // and the second pointer makes writePeaks take the band RMS from the response's density.
    for (size_t r = 0; r < e.responses.size(); ++r)
      sources.push_back({names[r + 1], "h1_magnitude", &e.responses[r].h1, &e.spectra.responses[r].autoSpectrum});
  } else {
    // Value and density are the same vector, so writePeaks uses the RMS that came with the peak.
    sources.push_back({names.front(), density, &e.spectra.reference, &e.spectra.reference});
    for (size_t r = 0; r < e.responses.size(); ++r)
      sources.push_back(
          {names[r + 1], density, &e.spectra.responses[r].autoSpectrum, &e.spectra.responses[r].autoSpectrum});
  }
  std::vector<std::string> lines =
      peakLines(in.tables.front().output, in.input.path, typeName(kind), e.spectra.df, *o.frf.peaks);
  if (kind == FrfKind::frf)
    lines.push_back("h1_magnitude: level is |H1|, band_rms the response's RMS value over the band of the peak");
  writePeaks(file, lines, u, sources, e.spectra.df, static_cast<size_t>(*o.frf.peaks));
}

// Does for a table of the ordinary estimate what writeFrfPeaks does for an input. A table may have
// several inputs: all their paths are listed, but the channel names are those of the first, so
// table.inputs must not be empty.
void writeWelchPeaks(std::FILE* file, const SpecanOptions& o, const RunReport& report, const TableReport& table) {
  const engine::WelchResult& e = table.result.estimate;
  const std::string u = lowerCase(report.unit);
  const std::vector<std::string>& names = table.inputs.front().channelNames;
  std::vector<PeakSource> sources;
  // Takes at most two channels and stops at the first one without a spectrum, so a single-channel
  // estimate gives one source.
  for (size_t c = 0; c < 2 && c < names.size() && !e.spectrum[c].empty(); ++c)
    sources.push_back({names[c], "psd_" + u + "2_per_hz", &e.spectrum[c], &e.spectrum[c]});
  std::vector<std::string> paths;
  for (const InputReport& in : table.inputs) paths.push_back(in.path);
  writePeaks(file, peakLines(table.output, joined(paths), nameOf(o.type), e.df, *o.frf.peaks), u, sources, e.df,
             static_cast<size_t>(*o.frf.peaks));
}

// Gives each input a block of its own with its tables beneath it; the thread count belongs to the
// whole run and comes once at the end.
std::string frfSummaryText(const SpecanOptions& o, const RunReport& report) {
  std::string text;
  for (const FrfInputReport& in : report.frf->inputs) {
    const engine::FrfResult& e = in.result;
    text += "input: " + in.input.path + " (" + in.input.format + ", " + numberText(in.input.rate) + " Hz, " +
            std::to_string(in.input.samples) + " samples, " + std::to_string(in.input.segments) + " segments, " +
            std::to_string(in.input.dropped) + " samples dropped)\n";
    for (const FrfTable& t : in.tables) text += "table: " + t.output + "\n";
    if (o.frf.peaks) text += "peaks: " + in.peaksOutput + "\n";
    if (report.frf->kind != FrfKind::psd) text += "reference: " + in.input.channelNames.front() + "\n";
    text += "segment: " + std::to_string(report.segment) + " points, delta f " + numberText(e.spectra.df) +
            " Hz, overlap " + std::to_string(o.overlap) + "%, window " + nameOf(o.window) + " (ENBW " +
            numberText(in.window.enbwBins) + " bins)\n";
    text += "filter: " + settlingText(report) + "\n";
    text += "segments averaged: " + std::to_string(e.spectra.segments) + " (mean), nu " +
            numberText(e.degreesOfFreedom) + "\n";
    // Walks all the channels of the input, reference first, so summaryOf takes the index as it is,
    // without the mapping that a single table needs.
    for (size_t c = 0; c < in.input.channelNames.size(); ++c)
      text += "rms " + in.input.channelNames[c] + ": " + numberText(summaryOf(e, c).rms) + " " + report.unit + "\n";
  }
  text += "threads: " + std::to_string(report.threads) + "\n";
  return text;
}

// Writes one object per table, not per input: with split outputs, the input's figures and its
// peaks path are repeated in each of its tables. Settings common to the run follow the array.
std::string frfSummaryJson(const SpecanOptions& o, const RunReport& report) {
  std::string text = "{\"tables\":[";
  // Lives outside both loops, so the comma is right across inputs as well as across the tables of
  // one input.
  bool first = true;
  for (const FrfInputReport& in : report.frf->inputs) {
    const engine::FrfResult& e = in.result;
    for (const FrfTable& t : in.tables) {
      text += std::string(first ? "" : ",") + "{\"output\":" + jsonString(t.output) +
              ",\"inputs\":[{\"path\":" + jsonString(in.input.path) + ",\"format\":" + jsonString(in.input.format) +
              ",\"rate_hz\":" + jsonNumber(in.input.rate) + ",\"samples\":" + std::to_string(in.input.samples) +
              ",\"segments\":" + std::to_string(in.input.segments) +
              ",\"samples_dropped\":" + std::to_string(in.input.dropped) + "}]";
      first = false;
      text += ",\"segments_averaged\":" + std::to_string(e.spectra.segments) +
              ",\"nu\":" + jsonNumber(e.degreesOfFreedom) + ",\"delta_f_hz\":" + jsonNumber(e.spectra.df) +
              ",\"enbw_bins\":" + jsonNumber(in.window.enbwBins) + ",\"random_errors\":true,\"channels\":[";
      const std::vector<std::string> channels = tableChannels(in, t, report.frf->kind);
      for (size_t c = 0; c < channels.size(); ++c) text += std::string(c ? "," : "") + jsonString(channels[c]);
      text += "],\"rms\":[";
      for (size_t c = 0; c < channels.size(); ++c) {
        // The same mapping as in settingLines, so the rms values stand in the order of the
        // "channels" array: for responses {1, 3}, they are those of channels 0, 2 and 4.
        const size_t channel = report.frf->kind == FrfKind::psd || c == 0 ? c : t.responses[c - 1] + 1;
        text += std::string(c ? "," : "") + jsonNumber(summaryOf(e, channel).rms);
      }
      text += "]";
      if (report.frf->kind != FrfKind::psd) text += ",\"reference\":" + jsonString(channels.front());
      if (o.frf.peaks) text += ",\"peaks\":" + jsonString(in.peaksOutput);
      text += "}";
    }
  }
  text += "],\"type\":" + jsonString(typeName(report.frf->kind)) + ",\"unit\":" + jsonString(report.unit) +
          ",\"segment\":" + std::to_string(report.segment) + ",\"overlap_percent\":" + std::to_string(o.overlap) +
          ",\"window\":" + jsonString(nameOf(o.window)) + ",\"detrend\":" + jsonString(nameOf(o.detrend)) +
          ",\"average\":\"mean\",\"filter\":" + jsonString(report.filter.text) +
          ",\"settling_samples\":" + std::to_string(report.settlingSamples) +
          ",\"threads\":" + std::to_string(report.threads) + "}\n";
  return text;
}

}  // namespace specan
