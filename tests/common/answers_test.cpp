// Tests of the console answers and of the questions asked again until accepted.
//
// Fixed-length text and letters, numbers of
// one line, the questions asked again until accepted with their empty lines,
// and the ends of the program on a missing or malformed number and at end of
// input. Expected values are the typed decimal numbers as the compiler rounds
// them to single precision.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/answers.h"
#include "common/console.h"
#include "common/ending.h"
#include "common/fields.h"
#include "common/guarded_main.h"
#include "common/program_io.h"
#include "run_program.h"
#include "scripted_io.h"
#include "test_bytes.h"

namespace {

using testsupport::E;
using testsupport::line;
using testsupport::ScriptedIo;
using testsupport::TempDir;

// ---------------------------------------------------------------- reading

TEST(AnswersTest, ReadsValuesOfOneLineEach) {
  ScriptedIo io("5 3\n-32768\n32767\n1.5D-3, .5\r\n7\n");
  EXPECT_EQ(answers::readIntegers(2, -32768, 32767), (std::vector<int32_t>{5, 3}));
  EXPECT_EQ(answers::readInt16(), -32768);
  EXPECT_EQ(answers::readInt16(), 32767);
  EXPECT_EQ(answers::readReals(2), (std::vector<float>{1.5E-3f, 0.5f}));
  EXPECT_EQ(answers::readReal(), 7.0f);
}

TEST(AnswersTest, TextIsPaddedOrCutAndLetterIsTheFirstColumn) {
  ScriptedIo io("ab\nabcdef\nxy\r\n\nc\n\n  a\nlast");
  EXPECT_EQ(answers::readText(4), "ab  ");
  EXPECT_EQ(answers::readText(4), "abcd");
  EXPECT_EQ(answers::readText(4), "xy  ");
  EXPECT_EQ(answers::readText(3), "   ");
  EXPECT_EQ(answers::readLetter(), 'c');
  EXPECT_EQ(answers::readLetter(), ' ');
  EXPECT_EQ(answers::readLetter(), ' ');
  EXPECT_EQ(answers::readLine(), "last");  // a last line without its line end still counts
}

// ---------------------------------------------------------------- questions asked again

const fields::Line kPrompt = answers::promptHere("Q : ");

// A letter counts in either case; any other answer, a blank line included,
// shows the prompt again; the empty line follows every answer or only the
// accepted one, as the question says.
TEST(AnswersTest, LetterQuestionsAskAgainUntilAccepted) {
  const struct {
    answers::EmptyLineAfter after;
    std::string console;
  } cases[] = {
      {answers::EmptyLineAfter::none, line("Q : ") + line("Q : ") + line("Q : ")},
      {answers::EmptyLineAfter::acceptedAnswer, line("Q : ") + line("Q : ") + line("Q : ") + E()},
      {answers::EmptyLineAfter::everyAnswer, line("Q : ") + E() + line("Q : ") + E() + line("Q : ") + E()},
  };
  for (const auto& c : cases) {
    ScriptedIo io("x\n\ny\n");
    EXPECT_EQ(answers::askLetter(kPrompt, "YN", c.after), 'Y');
    EXPECT_EQ(io.console(), c.console);
  }
}

TEST(AnswersTest, AlphabeticAndOneOrTwoAskAgainUntilAccepted) {
  ScriptedIo io("3\n\nb\n0\n3\n2\n-1\n1\n");
  EXPECT_EQ(answers::askAlphabetic(kPrompt), 'B');
  const std::string refusal = line("Enter an alphabetic character (A-Z).") + E();
  EXPECT_EQ(io.console(), line("Q : ") + refusal + line("Q : ") + refusal + line("Q : "));
  EXPECT_EQ(answers::askOneOrTwo(kPrompt), 2);
  EXPECT_EQ(answers::askOneOrTwo(kPrompt, answers::EmptyLineAfter::everyAnswer), 1);
  EXPECT_EQ(io.console(), line("Q : ") + refusal + line("Q : ") + refusal + line("Q : ") + line("Q : ") + line("Q : ") +
                              line("Q : ") + line("Q : ") + E() + line("Q : ") + E());
}

// ---------------------------------------------------------------- failures

const std::string kSpectrumClosing = "\r\n" + std::string(22, ' ') + "Program terminated unsuccessfully.\r\n";

/// In a death-test child: answers from `input`, the console into `outPath`,
/// then `ask`, whose end is carried out as main does (guarded_main.h).
/// Exits 0 when `ask` returns, which the expectation counts as a fault.
void runAsking(const std::string& input, const std::string& outPath, int blanks, const std::function<void()>& ask) {
  std::FILE* out = std::fopen(outPath.c_str(), "wb");
  if (!out) std::_Exit(3);
  programio::ProgramIo io(blanks, out, testsupport::streamOf(input));
  programio::install(io);
  console::out().write(fields::Line().x(1).t("Question : ").dollar());
  guardedmain::run([&]() -> ending::Ending {
    ask();
    std::exit(0);
  });
  std::exit(0);
}

struct FailureCase {
  const char* name;
  const char* input;
  std::function<void()> ask;
  const char* named;  ///< text the message must contain: the problem or the value
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class AnswerFailureTest : public ::testing::TestWithParam<FailureCase> {};

// The prompt line is ended, an empty line, one message line naming the
// problem, then the unsuccessful closing line on a line of its own; status 1.
TEST_P(AnswerFailureTest, EndsWithMessageAndClosingLine) {
  const FailureCase& c = GetParam();
  TempDir dir;
  std::string outPath = dir.file("out.bin");
  EXPECT_EXIT(runAsking(c.input, outPath, ending::kSpectrumFailureBlanks, c.ask), ::testing::ExitedWithCode(1), "");
  std::string out = testsupport::readFile(outPath);
  const std::string head = "\r\nQuestion : \r\n\r\n";
  ASSERT_GE(out.size(), head.size() + kSpectrumClosing.size()) << out;
  EXPECT_EQ(out.substr(0, head.size()), head);
  EXPECT_EQ(out.substr(out.size() - kSpectrumClosing.size()), kSpectrumClosing);
  std::string message = out.substr(head.size(), out.size() - head.size() - kSpectrumClosing.size());
  EXPECT_EQ(message.find('\r'), std::string::npos) << "one message line: " << message;
  EXPECT_FALSE(message.empty());
  EXPECT_NE(message.find(c.named), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerFailureTest,
    ::testing::Values(
        FailureCase{"EmptyInputLine", "", [] { answers::readLine(); }, "end of input"},
        FailureCase{"EmptyInputLetter", "", [] { answers::readLetter(); }, "end of input"},
        FailureCase{"EmptyInputText", "", [] { answers::readText(4); }, "end of input"},
        FailureCase{"EmptyInputInteger", "", [] { answers::readInt16(); }, "end of input"},
        FailureCase{"InputEndsAfterOneAnswer", "1\n",
                    [] {
                      answers::readInt16();
                      answers::readReal();
                    },
                    "end of input"},
        FailureCase{"NotAnInteger", "abc\n", [] { answers::readInt16(); }, "abc"},
        FailureCase{"IntegerWithFraction", "5.0\n", [] { answers::readInt16(); }, "5.0"},
        FailureCase{"IntegerWithPoint", "5.\n", [] { answers::readInt32(); }, "5."},
        FailureCase{"IntegerWithExponent", "5E2\n", [] { answers::readInt16(); }, "5E2"},
        FailureCase{"AboveInt16", "32768\n", [] { answers::readInt16(); }, "32768"},
        FailureCase{"BelowInt16", "-32769\n", [] { answers::readInt16(); }, "-32769"},
        FailureCase{"SecondIntegerMissing", "3\n", [] { answers::readIntegers(2, -32768, 32767); }, "expected 2"},
        FailureCase{"EmptyNumericLine", "\n", [] { answers::readInt16(); }, "expected 1"},
        FailureCase{"SecondIntegerMalformed", "3 x\n", [] { answers::readIntegers(2, -32768, 32767); }, "x"},
        FailureCase{"NotAReal", "1.2.3\n", [] { answers::readReal(); }, "1.2.3"},
        FailureCase{"SecondRealMissing", "1.5,\n", [] { answers::readReals(2); }, "expected 2"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(AnswersTest, UtilitiesCloseWithTwentyThreeBlanks) {
  TempDir dir;
  std::string outPath = dir.file("out.bin");
  EXPECT_EXIT(runAsking("", outPath, ending::kUtilityFailureBlanks, [] { answers::readInt16(); }),
              ::testing::ExitedWithCode(1), "");
  std::string out = testsupport::readFile(outPath);
  const std::string closing = "\r\n" + std::string(23, ' ') + "Program terminated unsuccessfully.\r\n";
  ASSERT_GE(out.size(), closing.size());
  EXPECT_EQ(out.substr(out.size() - closing.size()), closing);
}

}  // namespace
