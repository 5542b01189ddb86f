// Pieces the three file-making utilities share: prompts after an empty line,
// the banner after 21 empty lines, the sampling interval check, the opening
// of an ASCII input file, and the end after a file failure.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "fields.h"

namespace utility {

/// Blanks before "Program terminated unsuccessfully." after a file failure.
inline constexpr int kFailureBlanks = 23;

/// The refusal of a sampling interval whose microsecond value does not fit the header.
inline constexpr std::string_view kIntervalRange =
    "The sampling interval must be from 0.000001 to 2147.483 seconds.";

/// An empty line, then the prompt text from column 1, left open for the answer.
fields::Line prompt(std::string_view text);
/// The prompt text from column 1 without a preceding empty line.
fields::Line promptHere(std::string_view text);
/// 21 empty lines, then the banner text after `indent` blank columns.
fields::Line banner(int indent, std::string_view text);

/// True when the interval in seconds, turned into whole microseconds as the
/// header stores it (seconds x 1000000 in single precision, halves away from
/// zero), gives 1 to 2^31 - 1: at least 0.0000005 s and below 2147.483584 s.
bool intervalFits(float seconds);
/// The line refusing such an interval: 1X, kIntervalRange (no empty line before).
fields::Line intervalRefusal();

/// Opens an ASCII input file for reading. Null when it cannot be opened or is
/// a folder; `reason` then holds the errno value (EISDIR for a folder).
std::FILE* openInput(const std::string& hostPath, int& reason);

/// Prints an empty line, the message at column 25 and an empty line, then
/// ends with "Program terminated unsuccessfully." after 23 blanks (status 1).
[[noreturn]] void fileFailure(std::string_view message);
/// As fileFailure, with the system's text for the errno value `reason`
/// (strerror) on a line of its own at column 25 after the message; no such
/// line when reason is 0.
[[noreturn]] void fileFailure(std::string_view message, int reason);
/// "Problem opening input ASCII file." with the reason line, which a missing
/// file (ENOENT) does without: the message says it already.
[[noreturn]] void inputOpenFailure(int reason);

}  // namespace utility
