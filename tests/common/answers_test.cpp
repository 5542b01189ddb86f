// Answers typed at the console: the free-form number forms, fixed-length text
// and letters, and the ends of the program on a missing or malformed number
// and at end of input. Expected values are the typed decimal numbers as the
// compiler rounds them to single precision.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "answers.h"
#include "console.h"
#include "ending.h"
#include "fields.h"
#include "run_program.h"

namespace {

using testsupport::TempDir;

/// A temporary stream holding `text`, positioned at its start.
std::FILE* streamOf(const std::string& text) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  return f;
}

/// Answers come from `text` for the lifetime of the object.
class ScriptedInput {
 public:
  explicit ScriptedInput(const std::string& text) : file_(streamOf(text)) { answers::setInput(file_); }
  ~ScriptedInput() {
    answers::setInput(stdin);
    std::fclose(file_);
  }

 private:
  std::FILE* file_;
};

// ---------------------------------------------------------------- parsing

TEST(AnswersTest, IntegerForms) {
  struct Case {
    const char* token;
    bool ok;
    long long value;
  };
  const Case cases[] = {
      {"5", true, 5},         {"+7", true, 7},       {"-32768", true, -32768}, {"0", true, 0},
      {"007", true, 7},       {"40000", true, 40000},  // range is the reader's business
      {"5.", false, 0},       {"5.0", false, 0},     {".5", false, 0},         {"5E2", false, 0},
      {"1D3", false, 0},      {"", false, 0},        {"-", false, 0},          {"+", false, 0},
      {"abc", false, 0},      {"5a", false, 0},      {"--5", false, 0},        {"0x10", false, 0},
      {"1 2", false, 0},
  };
  for (const Case& c : cases) {
    long long v = -999;
    EXPECT_EQ(answers::parseInteger(c.token, v), c.ok) << '"' << c.token << '"';
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.token;
    }
  }
}

TEST(AnswersTest, RealForms) {
  struct Case {
    const char* token;
    bool ok;
    float value;
  };
  const Case cases[] = {
      {"5", true, 5.0f},           {"5.", true, 5.0f},          {".5", true, 0.5f},
      {"-1.5E-3", true, -1.5E-3f}, {"1.5D-3", true, 1.5E-3f},   {"1.5d-3", true, 1.5E-3f},
      {"1.5e-3", true, 1.5E-3f},   {"+2.5E+2", true, 250.0f},   {"-.25", true, -0.25f},
      {"1E5", true, 1.0E5f},       {"5.E3", true, 5000.0f},     {"0.1", true, 0.1f},
      {"12345678", true, 12345678.0f},
      {".", false, 0},             {"", false, 0},              {"E5", false, 0},
      {"5E", false, 0},            {"5E+", false, 0},           {"1.5.3", false, 0},
      {"abc", false, 0},           {"5-3", false, 0},           {"1.5E3.0", false, 0},
      {"inf", false, 0},           {"nan", false, 0},           {"0x1p3", false, 0},
      {"1.5Q3", false, 0},         {"-", false, 0},
      // Beyond the single-precision range: no float stands for it.
      {"1E39", false, 0},          {"-3.5E38", false, 0},       {"3.4E38", true, 3.4E38f},
  };
  for (const Case& c : cases) {
    float v = -999.0f;
    EXPECT_EQ(answers::parseReal(c.token, v), c.ok) << '"' << c.token << '"';
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.token;
    }
  }
}

TEST(AnswersTest, FreeFormSplitsOnBlanksAndCommas) {
  using V = std::vector<std::string>;
  EXPECT_EQ(answers::splitFreeForm("5 3"), (V{"5", "3"}));
  EXPECT_EQ(answers::splitFreeForm("5,3"), (V{"5", "3"}));
  EXPECT_EQ(answers::splitFreeForm("  5 ,  -1.5E-3  "), (V{"5", "-1.5E-3"}));
  EXPECT_EQ(answers::splitFreeForm("5\t3"), (V{"5", "3"}));
  EXPECT_EQ(answers::splitFreeForm(""), V{});
  EXPECT_EQ(answers::splitFreeForm("    "), V{});
}

// ---------------------------------------------------------------- reading

TEST(AnswersTest, ReadsValuesOfOneLineEach) {
  ScriptedInput in("5 3\n-32768\n32767\n1.5D-3, .5\r\n7\n");
  EXPECT_EQ(answers::readIntegers(2, -32768, 32767), (std::vector<int32_t>{5, 3}));
  EXPECT_EQ(answers::readInt16(), -32768);
  EXPECT_EQ(answers::readInt16(), 32767);
  EXPECT_EQ(answers::readReals(2), (std::vector<float>{1.5E-3f, 0.5f}));
  EXPECT_EQ(answers::readReal(), 7.0f);
}

TEST(AnswersTest, TextIsPaddedOrCutAndLetterIsTheFirstColumn) {
  ScriptedInput in("ab\nabcdef\nxy\r\n\nc\n\n  a\nlast");
  EXPECT_EQ(answers::readText(4), "ab  ");
  EXPECT_EQ(answers::readText(4), "abcd");
  EXPECT_EQ(answers::readText(4), "xy  ");
  EXPECT_EQ(answers::readText(3), "   ");
  EXPECT_EQ(answers::readLetter(), 'c');
  EXPECT_EQ(answers::readLetter(), ' ');
  EXPECT_EQ(answers::readLetter(), ' ');
  EXPECT_EQ(answers::readLine(), "last");  // a last line without its line end still counts
}

// ---------------------------------------------------------------- failures

const std::string kSpectrumClosing =
    "\r\n" + std::string(22, ' ') + "Program terminated unsuccessfully.\r\n";

/// In a death-test child: answers from `input`, the console into `outPath`, then `ask`.
/// Exits 0 when `ask` returns, which the expectation counts as a fault.
void runAsking(const std::string& input, const std::string& outPath, int blanks,
               const std::function<void()>& ask) {
  if (!std::freopen(outPath.c_str(), "wb", stdout)) std::_Exit(3);
  answers::setInput(streamOf(input));
  ending::setAnswerFailureBlanks(blanks);
  console::out().write(fields::Line().x(1).t("Question : ").dollar());
  ask();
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
  EXPECT_EXIT(runAsking(c.input, outPath, ending::kSpectrumBlanks, c.ask), ::testing::ExitedWithCode(1),
              "");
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
        FailureCase{"SecondIntegerMissing", "3\n", [] { answers::readIntegers(2, -32768, 32767); },
                    "expected 2"},
        FailureCase{"EmptyNumericLine", "\n", [] { answers::readInt16(); }, "expected 1"},
        FailureCase{"SecondIntegerMalformed", "3 x\n", [] { answers::readIntegers(2, -32768, 32767); },
                    "x"},
        FailureCase{"NotAReal", "1.2.3\n", [] { answers::readReal(); }, "1.2.3"},
        FailureCase{"SecondRealMissing", "1.5,\n", [] { answers::readReals(2); }, "expected 2"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(AnswersTest, UtilitiesCloseWithTwentyThreeBlanks) {
  TempDir dir;
  std::string outPath = dir.file("out.bin");
  EXPECT_EXIT(runAsking("", outPath, ending::kUtilityBlanks, [] { answers::readInt16(); }),
              ::testing::ExitedWithCode(1), "");
  std::string out = testsupport::readFile(outPath);
  const std::string closing = "\r\n" + std::string(23, ' ') + "Program terminated unsuccessfully.\r\n";
  ASSERT_GE(out.size(), closing.size());
  EXPECT_EQ(out.substr(out.size() - closing.size()), closing);
}

}  // namespace
