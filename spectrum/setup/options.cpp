// The option dialogue of spectrum, question by question, and the filling of CONST and CONST2.
#include "options.h"

#include <cmath>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "common/answers.h"
#include "common/console.h"
#include "common/ending.h"
#include "common/fields.h"
#include "common/file_handle.h"
#include "common/filter.h"
#include "common/names.h"
#include "engine/spectrum_policy.h"
#include "report/ioerror.h"

namespace spectrum {
namespace {

using answers::askLetter;
using answers::EmptyLineAfter;
using answers::prompt;
using answers::promptHere;
using fields::Line;

/// Whose questions are asked. Channel 1's (rows 1 to 9, asked before the
/// channel count is known) open with an empty line; channel 2's (rows 11 to
/// 19) mostly close with one.
enum class Channel { first, second };

/// The prompt of a channel question: after an empty line for the first channel.
Line channelPrompt(std::string_view text, Channel channel) {
  return channel == Channel::first ? prompt(text) : promptHere(text);
}

/// The choices of rows [from, to) of an option's table as its prompt offers
/// them: "(M)ean value, (D)etrend or (N)either". With `continued` the list
/// goes on at the next line, and this part ends with a comma.
template <typename Id>
std::string choices(size_t from, size_t to, bool continued = false) {
  const auto& rows = OptionTable<Id>::kRows;
  std::string text;
  for (size_t k = from; k < to; ++k) {
    if (k > from) text += k + 1 == to && !continued ? " or " : ", ";
    text += rows[k].choice;
  }
  return continued ? text + "," : text;
}

/// Every choice of an option's table, as its prompt offers them.
template <typename Id>
std::string choices() {
  return choices<Id>(0, std::size(OptionTable<Id>::kRows));
}

/// The option of the letter taken from `accepted`, letters of Id's table.
template <typename Id>
Id askOption(const Line& question, std::string_view accepted, EmptyLineAfter after = EmptyLineAfter::none) {
  return *optionOf<Id>(askLetter(question, accepted, after));
}

/// The line refusing an answer: 1X, the message.
void refuse(std::string_view message) { console::out().write(Line().x(1).t(message)); }

/// Questions 7 and 8 (channel 1) or 17 and 18 (channel 2).
void askCutoffs(ChannelOptions& ch, Channel channel) {
  console::Console& con = console::out();
  ch.cutoff = ch.low = ch.high = 0.0f;
  if (hasOneCutoff(ch.filter)) {
    for (;;) {
      con.write(channelPrompt("Enter the (-3 dB) frequency cutoff : ", channel));
      ch.cutoff = answers::readReal();
      if (ch.cutoff > 0.0f) return;
      refuse("The frequency cutoff must be greater than 0.");
    }
  }
  for (;;) {
    con.write(channelPrompt("Enter the low frequency cutoff : ", channel));
    ch.low = answers::readReal();
    con.write(Line());
    con.write(promptHere("Enter the high frequency cutoff : "));
    ch.high = answers::readReal();
    if (ch.low > 0.0f && ch.high > ch.low) return;
    refuse("The cutoffs must satisfy 0 < low cutoff < high cutoff.");
  }
}

/// Question 9 (channel 1, with the two lines on the order) or 19 (channel 2),
/// asked again, all its lines, until 1 to filter::kMaxSections sections are
/// given. A count below 1 would leave the filter chosen but filter nothing.
void askSections(ChannelOptions& ch, Channel channel) {
  console::Console& con = console::out();
  for (;;) {
    Line question;
    question.slash();
    if (channel == Channel::first)
      question.x(1)
          .t("The order of the filter will be twice")
          .slash()
          .x(5)
          .t("the number of cascaded sections.")
          .slash();
    con.write(question.x(1).t("Enter # of filter sections to cascade : ").dollar());
    std::optional<int16_t> answer = answers::tryInt16();
    if (!answer) continue;  // refused at a terminal: the question again
    ch.sections = *answer;
    if (channel == Channel::second) con.write(Line());
    if (ch.sections > filter::kMaxSections)
      con.write(Line().x(1).t("Reduce the # of sections to ").i(filter::kMaxSections, 2));
    else if (ch.sections < 0)
      refuse("The # of sections must not be negative.");
    else if (ch.sections == 0)
      refuse("The # of sections must be at least 1.");
    else
      return;
  }
}

/// Questions 2 and 3 (channel 1: an empty line before each) or 12 and 13
/// (channel 2: an empty line after each accepted answer).
void askFactor(ChannelOptions& ch, Channel channel) {
  ch.alternate = askLetter(channelPrompt("Alternate voltage transformation factor (Y/N) : ", channel), "YN",
                           channel == Channel::second ? EmptyLineAfter::acceptedAnswer : EmptyLineAfter::none) == 'Y';
  if (ch.alternate) {
    console::out().write(channelPrompt("Enter voltage transformation factor : ", channel));
    ch.factor = answers::readReal();
    if (channel == Channel::second) console::out().write(Line());
  }
}

/// Ends with a coefficient file's missing-file lines.
[[noreturn]] void missingFile(const std::string& name) {
  ending::failure(ending::kRefusedFileBlanks,
                  {Line().slash().x(1).t("Cannot find file : ").t(names::shown(name)).slash()});
}

/// Ends with the line naming a coefficient file that does not hold what it should.
[[noreturn]] void unreadableFile(const std::string& name) {
  ending::failure(ending::kSpectrumFailureBlanks,
                  {Line().slash().x(1).t("Problem reading coefficient file : ").t(names::shown(name)).slash()});
}

/// Ends the run when a coefficient read from the file is NaN or infinite.
void checkFiniteSets(const coeffile::CoefSet* sets, size_t count, const std::string& name) {
  for (size_t s = 0; s < count; ++s)
    for (float c : sets[s])
      if (!std::isfinite(c))
        ending::failure(ending::kRefusedFileBlanks, {Line()
                                                         .slash()
                                                         .x(1)
                                                         .t("Coefficient file ")
                                                         .t(names::shown(name))
                                                         .t(" holds a coefficient that is not a finite number.")
                                                         .slash()});
}

/// True when the sets of the binary file fall inside the table that starts at data file number `first`.
bool setsInTable(const coeffile::Head& head, int16_t first, size_t tableRows) {
  const long offset = static_cast<long>(head.NSTART) - first;
  return head.NUMSETS >= 0 && offset >= 0 && offset + head.NUMSETS <= static_cast<long>(tableRows);
}

/// Fills the table of channel c (0 or 1) from its ASCII or binary coefficient file.
void fillTable(int c, CoefSource source, const Selection& sel, const CoefNames& coefNames, CoefTables& tables) {
  bool arbitrary = sel.mode == SelectionMode::arbitrary;
  int16_t first = arbitrary ? sel.NLOW : sel.NFIRST;
  int16_t last = arbitrary ? sel.NHIGH : sel.NLAST;
  tables.firstNumber = first;
  std::vector<coeffile::CoefSet>& table = c == 0 ? tables.CONST : tables.CONST2;
  try {
    table.assign(static_cast<size_t>(last - first + 1), coeffile::CoefSet{});
  } catch (const std::bad_alloc&) {
    ending::aborting(c == 0 ? "Problem allocating storage for CONST.  Aborting ..."
                            : "Problem allocating storage for CONST2.  Aborting ...");
  }
  const std::string& name = source == CoefSource::ascii ? (c == 0 ? coefNames.ascii1 : coefNames.ascii2)
                                                        : (c == 0 ? coefNames.binary1 : coefNames.binary2);
  if (!names::exists(name)) missingFile(name);
  filehandle::FileHandle file = filehandle::openFile(names::hostPath(name), source == CoefSource::ascii ? "r" : "rb");
  if (!file) ioErrorPath();
  if (source == CoefSource::ascii) {
    coeffile::CoefSet set{};
    if (!coeffile::readAscii(file.get(), set)) unreadableFile(name);
    if (!filehandle::close(file)) ioErrorPath();
    checkFiniteSets(&set, 1, name);
    for (int k = sel.NFIRST; k <= sel.NLAST; ++k) {
      const long row = static_cast<long>(fileNumber(sel, k)) - first;  // within first ... last by selection
      if (row >= 0 && row < static_cast<long>(table.size())) table[static_cast<size_t>(row)] = set;
    }
    return;
  }
  coeffile::Head head;
  if (!coeffile::readHead(file.get(), head)) unreadableFile(name);
  bool fits = arbitrary ? coeffile::fitsArbitrary(head, sel.NLOW, sel.NHIGH)
                        : coeffile::fitsConsecutive(head, sel.NFIRST, sel.NFILES);
  if (!fits || !setsInTable(head, first, table.size())) {
    ending::failure(ending::kRefusedFileBlanks, {Line()
                                                     .slash()
                                                     .x(1)
                                                     .t("Starting or ending data file #'s stored in coefficient")
                                                     .slash()
                                                     .x(1)
                                                     .t("data file for channel ")
                                                     .i(c + 1, 1)
                                                     .t(" do not match values entered")
                                                     .slash()
                                                     .x(1)
                                                     .t("into program.  This must be corrected before proceeding.")
                                                     .slash()});
  }
  coeffile::CoefSet* sets = table.data() + (head.NSTART - first);
  if (!coeffile::readSets(file.get(), head.NUMSETS, sets)) unreadableFile(name);
  if (!filehandle::close(file)) ioErrorPath();
  checkFiniteSets(sets, static_cast<size_t>(head.NUMSETS), name);
}

/// Question 6 (channel 1) or 16 (channel 2, then an empty line), the filter
/// letter, and for a filter its cutoffs and sections. The prompt's first line
/// offers the filters of one cutoff, the second the others.
void askFilter(ChannelOptions& ch, Channel channel) {
  using filter::Kind;
  const size_t all = std::size(kFilterTable);
  ch.filter = askOption<Kind>(Line()
                                  .x(1)
                                  .t("Filter the data using " + choices<Kind>(0, 2, true))
                                  .slash()
                                  .x(20)
                                  .t(choices<Kind>(2, all) + " : ")
                                  .dollar(),
                              lettersOf<Kind>(),
                              channel == Channel::second ? EmptyLineAfter::acceptedAnswer : EmptyLineAfter::none);
  if (ch.filter == Kind::none) return;
  askCutoffs(ch, channel);
  askSections(ch, channel);
}

/// The choices of the counts' conversions: "(V)oltages or into (O)ther quantity".
std::string intoVoltsOrOther() {
  return std::string(rowOf(Conversion::volts).choice) + " or into " + rowOf(Conversion::other).choice;
}

/// Questions 1 to 9: channel 1, asked before the number of channels is known.
void askChannel1(RunOptions& o, const Selection& sel, const CoefNames& coefNames, CoefTables& tables) {
  ChannelOptions& ch = o.channel[0];
  ch.conversion = askOption<Conversion>(
      Line()
          .slash()
          .x(1)
          .t("Transform into " + intoVoltsOrOther())
          .slash()
          .x(1)
          .t(std::string("or read ") + rowOf(Conversion::real).choice + " which is already transformed : ")
          .dollar(),
      lettersOf<Conversion>());
  if (ch.conversion != Conversion::real) askFactor(ch, Channel::first);
  ch.trend = askOption<Trend>(prompt("Remove " + choices<Trend>() + " : "), lettersOf<Trend>(),
                              EmptyLineAfter::acceptedAnswer);
  if (ch.conversion == Conversion::other) {
    ch.coefSource = askOption<CoefSource>(promptHere("Read from " + choices<CoefSource>() + " data file : "),
                                          lettersOf<CoefSource>(), EmptyLineAfter::acceptedAnswer);
    fillTable(0, ch.coefSource, sel, coefNames, tables);
  }
  askFilter(ch, Channel::first);
}

/// Questions 11 to 19: channel 2.
void askChannel2(RunOptions& o, const Selection& sel, const CoefNames& coefNames, CoefTables& tables) {
  ChannelOptions& ch = o.channel[1];
  if (o.channel[0].conversion == Conversion::real) {
    ch.conversion = Conversion::real;
  } else {
    // Channel 2 holds counts as channel 1 does: volts or another quantity.
    const std::string countsOnly{letterOf(Conversion::volts), letterOf(Conversion::other)};
    ch.conversion = askOption<Conversion>(promptHere("Transform 2nd channel into " + intoVoltsOrOther() + " : "),
                                          countsOnly, EmptyLineAfter::acceptedAnswer);
    askFactor(ch, Channel::second);
  }
  ch.trend = askOption<Trend>(promptHere("2nd channel: remove " + choices<Trend>() + " : "), lettersOf<Trend>(),
                              EmptyLineAfter::acceptedAnswer);
  if (ch.conversion == Conversion::other) {
    ch.coefSource =
        askOption<CoefSource>(promptHere("2nd channel: read from " + choices<CoefSource>() + " data file : "),
                              lettersOf<CoefSource>(), EmptyLineAfter::acceptedAnswer);
    fillTable(1, ch.coefSource, sel, coefNames, tables);
  }
  askFilter(ch, Channel::second);
}

/// Question 20: asked again, after its message, while a type that needs two channels has one.
SpectrumType askSpectrumType(int16_t channels) {
  const std::string letters = lettersOf<SpectrumType>();
  for (;;) {
    const SpectrumType type = askOption<SpectrumType>(promptHere(choices<SpectrumType>() + " spectrum : "), letters,
                                                      EmptyLineAfter::everyAnswer);
    if (!policyOf(type).needsTwoChannels() || channels == 2) return type;
    console::out().write(Line().x(1).t("Cross Spectrum requires").t(" two channels of data.").slash());
  }
}

/// Question 21: the coherence option of a cross spectrum.
bool askCoherence() {
  return askLetter(Line()
                       .x(1)
                       .t("Coherence function requires calculation")
                       .slash()
                       .x(1)
                       .t("of both cross and autospectral density functions.")
                       .slash()
                       .slash()
                       .x(1)
                       .t("Calculate the coherence function gamma (f) (Y/N) : ")
                       .dollar(),
                   "YN", EmptyLineAfter::acceptedAnswer) == 'Y';
}

/// Questions 22 to 24: taper, window and overlap.
void askTaper(RunOptions& o) {
  o.taper = askLetter(promptHere("Taper the data (Y/N) : "), "YN", EmptyLineAfter::everyAnswer) == 'Y';
  if (!o.taper) return;
  // The prompt's first line offers the first four windows, the second the rest.
  const size_t all = std::size(kWindowTable);
  o.window = askOption<Window>(
      Line().x(1).t(choices<Window>(0, 4, true)).slash().x(1).t(choices<Window>(4, all) + " window : ").dollar(),
      lettersOf<Window>(), EmptyLineAfter::everyAnswer);
  o.overlap = askLetter(promptHere("Use overlap (Y/N) : "), "YN", EmptyLineAfter::everyAnswer) == 'Y';
}

}  // namespace

coeffile::CoefSet CoefTables::setFor(int c, int16_t IFNUM) const {
  const std::vector<coeffile::CoefSet>& table = c == 0 ? CONST : CONST2;
  long row = static_cast<long>(IFNUM) - firstNumber;
  if (table.empty() || row < 0 || row >= static_cast<long>(table.size())) return coeffile::CoefSet{};
  return table[static_cast<size_t>(row)];
}

RunOptions askOptions(const Selection& selection, const CoefNames& coefNames, CoefTables& tables) {
  RunOptions o;
  askChannel1(o, selection, coefNames, tables);
  o.channels = answers::askOneOrTwo(prompt("How many channels of data (1 or 2) : "), EmptyLineAfter::everyAnswer);
  if (o.channels == 2) askChannel2(o, selection, coefNames, tables);
  o.spectrumType = askSpectrumType(o.channels);
  if (policyOf(o.spectrumType).offersCoherence()) o.coherence = askCoherence();
  askTaper(o);
  return o;
}

}  // namespace spectrum
