// The option tables: every value's letter and back, the prompt's choice of
// each, and the dialogue, which takes exactly the letters of each table.
#include "setup/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "engine/options.h"
#include "engine/spectrum_policy.h"
#include "engine/window.h"
#include "scripted_io.h"

namespace {

using spectrum::Conversion;
using spectrum::letterOf;
using spectrum::RunOptions;
using spectrum::SpectrumType;
using spectrum::Trend;
using spectrum::Window;

/// Each row's letter leads back to its value, the letters are distinct and
/// the prompt's choice shows the letter in parentheses; the letters are the
/// dialogue's answers the manual page lists.
template <typename Id>
void checkTable(const std::string& letters) {
  EXPECT_EQ(spectrum::lettersOf<Id>(), letters);
  std::set<Id> values;
  for (const auto& row : spectrum::OptionTable<Id>::kRows) {
    SCOPED_TRACE(row.letter);
    EXPECT_EQ(spectrum::optionOf<Id>(row.letter), row.id);
    EXPECT_EQ(spectrum::letterOf(row.id), row.letter);
    EXPECT_NE(std::strstr(row.choice, (std::string("(") + row.letter + ")").c_str()), nullptr) << row.choice;
    values.insert(row.id);
  }
  EXPECT_EQ(values.size(), letters.size()) << "a value with two rows";
  EXPECT_FALSE(spectrum::optionOf<Id>('X'));
}

TEST(OptionTables, EveryValueRoundTripsThroughItsLetter) {
  checkTable<Conversion>("VOR");
  checkTable<Trend>("MDN");
  checkTable<spectrum::CoefSource>("AB");
  checkTable<filter::Kind>("LHBSN");
  checkTable<SpectrumType>("APC");
  checkTable<Window>("HPTWSD");
  // The listing's name ends with the letter its policy gives.
  for (SpectrumType type : spectrum::kSpectrumTypes) EXPECT_EQ(spectrum::policyOf(type).letter(), letterOf(type));
}

/// The answers of a run whose options are all at their simplest; each
/// question's text may be replaced: the letter and what follows from it.
struct Answers {
  std::string conversion = "V\nN\n";  // and no alternate factor
  std::string trend = "N\n";
  std::string filter = "N\n";
  std::string channels = "1\n";
  std::string second;  // channel 2's questions, with two channels
  std::string type = "A\n";
  std::string window = "H\n";

  std::string typed() const { return conversion + trend + filter + channels + second + type + "Y\n" + window + "N\n"; }
};

/// One letter question of the dialogue, answered with every letter A to Z.
struct Question {
  const char* what;
  std::string accepted;                              ///< the table's letters it must take
  char fallback;                                     ///< typed after a refused letter
  std::function<std::string(char)> after;            ///< the answers that follow an accepted letter
  std::function<void(Answers&, std::string)> place;  ///< puts the question's answers in the run's
  std::function<char(const RunOptions&)> taken;      ///< the letter of the option chosen
  std::string skipped;                               ///< letters whose answers read files
};

RunOptions runDialogue(const Answers& answers) {
  testsupport::ScriptedIo io(answers.typed());
  spectrum::CoefTables tables;
  return spectrum::askOptions(spectrum::Selection{}, spectrum::CoefNames{}, tables);
}

TEST(OptionDialogue, EachQuestionTakesTheLettersOfItsTable) {
  const std::string channel2 = "V\nN\nN\nN\n";
  auto nothing = [](char) { return std::string(); };
  const Question questions[] = {
      {"conversion", spectrum::lettersOf<Conversion>(), 'V',
       [](char letter) { return std::string(letter == 'V' ? "N\n" : ""); },
       [](Answers& a, std::string text) { a.conversion = text; },
       [](const RunOptions& o) { return letterOf(o.channel[0].conversion); }, "O"},
      // Channel 2 holds counts as channel 1 does: real data is not offered.
      {"conversion of channel 2", "VO", 'V', [](char) { return std::string("N\n"); },
       [](Answers& a, std::string text) {
         a.channels = "2\n";
         a.second = text + "N\nN\n";  // and channel 2's trend and filter
       },
       [](const RunOptions& o) { return letterOf(o.channel[1].conversion); }, "O"},
      {"trend", spectrum::lettersOf<Trend>(), 'N', nothing, [](Answers& a, std::string text) { a.trend = text; },
       [](const RunOptions& o) { return letterOf(o.channel[0].trend); }, ""},
      {"filter", spectrum::lettersOf<filter::Kind>(), 'N',
       [](char letter) {
         return std::string(letter == 'N' ? "" : letter == 'L' || letter == 'H' ? "10\n1\n" : "10\n20\n1\n");
       },
       [](Answers& a, std::string text) { a.filter = text; },
       [](const RunOptions& o) { return letterOf(o.channel[0].filter); }, ""},
      {"spectrum type", spectrum::lettersOf<SpectrumType>(), 'A',
       [](char letter) { return std::string(letter == 'C' ? "N\n" : ""); },
       [&](Answers& a, std::string text) {
         a.channels = "2\n";
         a.second = channel2;
         a.type = text;
       },
       [](const RunOptions& o) { return letterOf(o.spectrumType); }, ""},
      {"window", spectrum::lettersOf<Window>(), 'H', nothing, [](Answers& a, std::string text) { a.window = text; },
       [](const RunOptions& o) { return letterOf(o.window); }, ""},
  };
  for (const Question& q : questions) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      if (q.skipped.find(letter) != std::string::npos) continue;
      SCOPED_TRACE(testing::Message() << q.what << ", answer " << letter);
      const bool accepted = q.accepted.find(letter) != std::string::npos;
      const char chosen = accepted ? letter : q.fallback;
      std::string text(1, letter);
      text += "\n";
      if (!accepted) text += std::string(1, q.fallback) + "\n";
      Answers answers;
      q.place(answers, text + q.after(chosen));
      EXPECT_EQ(q.taken(runDialogue(answers)), chosen);
    }
  }
}

}  // namespace
