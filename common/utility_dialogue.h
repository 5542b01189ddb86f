// The pieces the three file-making utilities share: questions, banner, interval check, files.
//
// The four-character name
// answer, the banner after 21 empty lines, the sampling interval check, and
// their files, whose every failure ends the run with its message.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "answers.h"
#include "ending.h"
#include "fields.h"
#include "file_handle.h"
#include "replace_file.h"
#include "text_values.h"

namespace utility {

/// Empty lines before a utility's banner.
inline constexpr int kBannerEmptyLines = 21;

/// The refusal of a sampling interval whose microsecond value does not fit the header.
inline constexpr std::string_view kIntervalRange = "The sampling interval must be from 0.000001 to 2147.483 seconds.";

/// The four-character name answer: shows `prompt` until the answer, cut or
/// padded to four characters and upper-cased, begins with a letter A to Z;
/// each other answer prints the three lines naming its first character.
/// `after` says where the question prints an empty line after the answer.
std::string askStem(const fields::Line& prompt, answers::EmptyLineAfter after = answers::EmptyLineAfter::none);

/// kBannerEmptyLines empty lines, then the banner text after `indent` blank columns.
fields::Line banner(int indent, std::string_view text);

/// True when the interval in seconds, turned into whole microseconds as the
/// header stores it (seconds x 1000000 in single precision, halves away from
/// zero), gives 1 to 2^31 - 1: at least 0.0000005 s and below 2147.483584 s.
bool intervalFits(float seconds);
/// The line refusing such an interval: 1X, kIntervalRange (no empty line before).
fields::Line intervalRefusal();

/// The record count question of datagen and noisegen: shows `prompt` until
/// the answer is at least 1; each smaller answer prints the line "The #
/// of records must be at least 1." (a header with no records or fewer would
/// describe no file).
int16_t askRecordCount(const fields::Line& prompt);

/// The files of one utility run: the ASCII input (datagen, coefgen) and the
/// output, which replaces a file of its name only when complete. Every
/// failure prints an empty line, its message at column 25 (with the system's
/// reason on the next line where there is one) and an empty line, closes the
/// input, abandons the output and ends with "Program terminated
/// unsuccessfully." after ending::kUtilityFailureBlanks blanks.
class RunFiles {
 public:
  RunFiles() = default;
  /// Closes the input; an output not yet in place is abandoned.
  ~RunFiles();
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;

  /// Opens the ASCII input file of the built name for reading; ends with
  /// "Problem opening input ASCII file." and under it "NAME.ASC: " with the
  /// system's reason when it is missing, a folder or unreadable.
  void openInput(const std::string& name);
  /// Starts the output file of the built name; ends with "Problem opening output data file.".
  void openOutput(const std::string& name);
  textvalues::TextInput& input() { return input_; }
  std::FILE* output() const { return output_.file(); }

  /// Ends when a read of the input did not give every value: "Problem reading
  /// input ASCII file." for a failing file or a value that is no number of the
  /// kind, "Problem : reached end of file marker reading input ASCII file." for an early end;
  /// a line too long gets the first of these and the line "Line n of NAME.ASC is
  /// longer than 65536 characters.".
  void checkRead(textvalues::ReadStatus status);
  /// Ends with "Problem writing output data file." when a write did not succeed.
  void checkWrite(bool written);
  /// Closes the input and abandons the output, before another kind of end.
  void abandon();
  /// Closes the input, puts the output in place (or ends with the write
  /// message), prints an empty line and ends with "Program terminated
  /// successfully." after `blanks` blanks.
  ending::Ending finish(int blanks);

 private:
  /// The failure end: files closed, message, the system's reason for `reason` != 0
  /// (after "file: " when a file is named).
  [[noreturn]] void fail(std::string_view message, int reason, std::string_view file = {});
  /// The failure end with a second line of its own under the message.
  [[noreturn]] void fail(std::string_view message, std::string_view detail);

  /// Closes the input; nothing when none is open.
  void closeInput();

  filehandle::FileHandle inputFile_;
  textvalues::TextInput input_;  ///< reads inputFile_
  std::string inputName_;        ///< as the messages show it
  replacefile::ReplacementFile output_;
};

}  // namespace utility
