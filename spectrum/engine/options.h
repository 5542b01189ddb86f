// The options of a run as types, each with its one table: the letter the
// dialogue takes for it, the choice its prompt offers ("(M)ean value") and,
// where a report shows it, its name. The tables are the only place a letter
// stands for an option; everything else compares the values. The windows
// have their table in engine/window.h.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "common/filter.h"

namespace spectrum {

/// The table of an option type, specialised beside each table: rows, in the
/// order the dialogue offers them.
template <typename Id>
struct OptionTable;

/// One row of an option's table.
template <typename Id>
struct OptionRow {
  Id id;
  char letter;         ///< the dialogue's answer, upper case
  const char* choice;  ///< as the prompt offers it, the letter in parentheses
};

/// What the counts of a channel become.
enum class Conversion { volts, other, real };
inline constexpr OptionRow<Conversion> kConversionTable[] = {
    {Conversion::volts, 'V', "(V)oltages"},
    {Conversion::other, 'O', "(O)ther quantity"},  // volts through the channel's coefficient polynomial
    {Conversion::real, 'R', "(R)eal data"},        // the data file holds the values themselves
};
template <>
struct OptionTable<Conversion> {
  static constexpr const auto& kRows = kConversionTable;
};

/// What is removed from each prepared record.
enum class Trend { mean, detrend, none };
inline constexpr OptionRow<Trend> kTrendTable[] = {
    {Trend::mean, 'M', "(M)ean value"},
    {Trend::detrend, 'D', "(D)etrend"},
    {Trend::none, 'N', "(N)either"},
};
template <>
struct OptionTable<Trend> {
  static constexpr const auto& kRows = kTrendTable;
};

/// The file a channel's conversion coefficients are read from.
enum class CoefSource { ascii, binary };
inline constexpr OptionRow<CoefSource> kCoefSourceTable[] = {
    {CoefSource::ascii, 'A', "(A)scii"},
    {CoefSource::binary, 'B', "(B)inary"},
};
template <>
struct OptionTable<CoefSource> {
  static constexpr const auto& kRows = kCoefSourceTable;
};

/// The spectrum a run computes. The letter ends the listing's name as well.
/// What each type computes, lists and reports is its policy (spectrum_policy.h).
enum class SpectrumType { amplitude, power, cross };
inline constexpr OptionRow<SpectrumType> kSpectrumTypeTable[] = {
    {SpectrumType::amplitude, 'A', "(A)mplitude"},
    {SpectrumType::power, 'P', "(P)ower"},
    {SpectrumType::cross, 'C', "(C)ross"},
};
template <>
struct OptionTable<SpectrumType> {
  static constexpr const auto& kRows = kSpectrumTypeTable;
};

/// One filter of the dialogue: its row and the name the report and the
/// refusals show ("lowpass filtered").
struct FilterRow {
  filter::Kind id;
  char letter;
  const char* choice;
  const char* name;
};
inline constexpr FilterRow kFilterTable[] = {
    {filter::Kind::lowpass, 'L', "(L)owpass", "lowpass"},
    {filter::Kind::highpass, 'H', "(H)ighpass", "highpass"},
    {filter::Kind::bandpass, 'B', "(B)andpass", "bandpass"},
    {filter::Kind::bandstop, 'S', "Band(S)top", "bandstop"},
    {filter::Kind::none, 'N', "(N)one", "none"},
};
template <>
struct OptionTable<filter::Kind> {
  static constexpr const auto& kRows = kFilterTable;
};

/// True for the filters of one cutoff; the others have a band.
constexpr bool hasOneCutoff(filter::Kind kind) {
  return kind == filter::Kind::lowpass || kind == filter::Kind::highpass;
}

/// The values of a table, in its order.
template <typename Row, size_t N>
constexpr auto idsOf(const Row (&table)[N]) {
  std::array<decltype(Row::id), N> ids{};
  for (size_t k = 0; k < N; ++k) ids[k] = table[k].id;
  return ids;
}

/// Every spectrum type, in the order the dialogue offers them.
inline constexpr auto kSpectrumTypes = idsOf(kSpectrumTypeTable);

/// The row of an option value.
template <typename Id>
constexpr const auto& rowOf(Id id) {
  const auto& table = OptionTable<Id>::kRows;
  for (const auto& row : table)
    if (row.id == id) return row;
  return table[0];  // not reached: every value has its row
}

/// The letter of an option value.
template <typename Id>
constexpr char letterOf(Id id) {
  return rowOf(id).letter;
}

/// The option value of an upper-case letter; none for a letter not in the table.
template <typename Id>
constexpr std::optional<Id> optionOf(char letter) {
  for (const auto& row : OptionTable<Id>::kRows)
    if (row.letter == letter) return row.id;
  return std::nullopt;
}

/// The name of an option value, for the tables that have names.
template <typename Id>
constexpr const char* nameOf(Id id) {
  return rowOf(id).name;
}

/// The letters of an option's table, in its order.
template <typename Id>
std::string lettersOf() {
  std::string letters;
  for (const auto& row : OptionTable<Id>::kRows) letters += row.letter;
  return letters;
}

}  // namespace spectrum
