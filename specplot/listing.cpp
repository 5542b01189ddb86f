// Reading the spectrum listings and the error listing into fields and rows.
#include "listing.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace listing {
namespace {

/// Where the listing letter stands in path, or npos.
size_t letterPosition(std::string_view path) {
  const size_t slash = path.rfind('/');
  const size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < base) dot = path.size();
  if (dot == base) return std::string_view::npos;
  return dot - 1;
}

/// The blank-separated words of a line.
std::vector<std::string> wordsOf(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

/// The lines of a text, without their CR LF (or LF) endings; empty lines at the end dropped.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  while (!lines.empty() && wordsOf(lines.back()).empty()) lines.pop_back();
  return lines;
}

/// "NAME, line N: " for messages.
std::string at(const std::string& path, size_t lineIndex) {
  return path + ", line " + std::to_string(lineIndex + 1) + ": ";
}

/// The fields of line lineIndex into row; false with error set when one is not a number.
bool fieldsOf(const std::string& path, const std::vector<std::string>& lines, size_t lineIndex, std::vector<Field>& row,
              std::string& error) {
  row.clear();
  for (const std::string& w : wordsOf(lines[lineIndex])) {
    Field f;
    if (!parseField(w, f)) {
      error = at(path, lineIndex) + "\"" + w + "\" is not a number";
      return false;
    }
    row.push_back(f);
  }
  return true;
}

/// The kind's name behind "a" or "an".
std::string aKind(Kind kind) {
  const std::string name = kindName(kind);
  return (name[0] == 'a' || name[0] == 'e' ? "an " : "a ") + name;
}

/// What a bin line of the kind holds, for messages: "4 fields (one channel) or 6 (two channels)".
std::string binLayout(Kind kind) {
  std::string s;
  for (const listinglayout::Layout& layout : layoutsOf(kind)) {
    const std::string n = std::to_string(layout.bin.size());
    s += s.empty() ? n + " fields" : " or " + n;
    if (*layout.variant != '\0') s += std::string(" (") + layout.variant + ")";
  }
  return s;
}

/// The layout of the kind whose bin lines hold n fields; nullptr when none does.
const listinglayout::Layout* layoutWithBinFields(Kind kind, size_t n) {
  for (const listinglayout::Layout& layout : layoutsOf(kind))
    if (layout.bin.size() == n) return &layout;
  return nullptr;
}

/// True when a bin line of the kind may hold n fields.
bool binCountFits(Kind kind, size_t n) { return layoutWithBinFields(kind, n) != nullptr; }

/// True when line 1 of the kind's listings is followed by an empty line.
bool emptyLineAfterHead(Kind kind) {
  const listinglayout::Layouts layouts = layoutsOf(kind);
  return layouts.count > 0 && layouts.first->emptyLineAfterHead;
}

/// Checks line 1 (and the empty line 2) of a listing whose bins hold binFields fields.
bool checkHead(const Listing& l, const std::vector<std::string>& lines, size_t binFields, std::string& error) {
  const std::string kind = kindName(l.kind);
  const size_t want = layoutWithBinFields(l.kind, binFields)->head.size();
  if (emptyLineAfterHead(l.kind)) {
    if (l.head.size() != want) {
      error = at(l.path, 0) + std::to_string(l.head.size()) + " fields; line 1 of this " + kind + " holds " +
              std::to_string(want) + (l.kind == Kind::cross ? " (Rxy(0))" : " (mean and RMS of each channel)");
      return false;
    }
    if (lines.size() < 2 || !wordsOf(lines[1]).empty()) {
      error = at(l.path, 1) + "not empty; line 2 of " + aKind(l.kind) + " is empty";
      return false;
    }
    return true;
  }
  // Amplitude: the zero-frequency line, 1.0E-20 and -20.0 in place of the frequency and its logarithm.
  const bool zeroLine = l.head.size() == want && l.head[0].value && l.head[1].value &&
                        std::fabs(*l.head[0].value - 1.0e-20) < 1.0e-24 && *l.head[1].value == -20.0;
  if (!zeroLine) {
    error = at(l.path, 0) + "not the zero-frequency line of an " + kind + " (1.0E-20, -20.0, then " +
            std::to_string(want - 2) + " amplitude" + (want == 3 ? "" : "s") + ")";
    return false;
  }
  return true;
}

/// Reads the file into lines; false with error set when it cannot be read or holds no line.
bool readLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  lines = linesOf(text.str());
  if (lines.empty()) {
    error = path + ": the file is empty";
    return false;
  }
  return true;
}

/// Reads the bin rows from line `first` on and checks their field counts.
bool readBins(Listing& l, const std::vector<std::string>& lines, size_t first, std::string& error) {
  if (lines.size() <= first) {
    error = l.path + ": no frequency bin lines after line " + std::to_string(first) + " of this " + kindName(l.kind);
    return false;
  }
  for (size_t k = first; k < lines.size(); ++k) {
    std::vector<Field> row;
    if (!fieldsOf(l.path, lines, k, row, error)) return false;
    if (!binCountFits(l.kind, row.size()) || (!l.bins.empty() && row.size() != l.bins.front().size())) {
      error = at(l.path, k) + std::to_string(row.size()) + " fields; a bin line of " + aKind(l.kind) + " holds " +
              binLayout(l.kind) + (l.bins.empty() ? "" : ", the same on every line");
      return false;
    }
    l.bins.push_back(row);
  }
  return true;
}

/// Reads the lines of a listing as a listing of a known kind.
std::optional<Listing> parseAs(const std::string& path, const std::vector<std::string>& lines, Kind kind,
                               std::string& error) {
  Listing l;
  l.path = path;
  l.kind = kind;
  if (layoutsOf(kind).first->head.size() == 0) {  // the error listing: bin lines only
    if (!readBins(l, lines, 0, error)) return std::nullopt;
    return l;
  }
  if (!fieldsOf(path, lines, 0, l.head, error)) return std::nullopt;
  const size_t first = emptyLineAfterHead(kind) ? 2 : 1;
  if (lines.size() > first) {
    // The layout of line 1 follows from the bins, so read them first for the message.
    std::vector<Field> row;
    if (!fieldsOf(path, lines, first, row, error)) return std::nullopt;
    if (binCountFits(kind, row.size()) && !checkHead(l, lines, row.size(), error)) return std::nullopt;
  }
  if (!readBins(l, lines, first, error)) return std::nullopt;
  const listinglayout::Layout* layout = layoutWithBinFields(kind, l.bins.front().size());
  l.channels = layout->channels;
  l.coherence = layout->coherence;
  return l;
}

/// Reads a listing of a known kind.
std::optional<Listing> readAs(const std::string& path, Kind kind, std::string& error) {
  std::vector<std::string> lines;
  if (!readLines(path, lines, error)) return std::nullopt;
  return parseAs(path, lines, kind, error);
}

/// The lines read whole as the one kind whose layout they have, or nothing. The layouts
/// exclude each other: line 2 is empty in the power and cross listings only, where line 1
/// holds two or four fields (power) or one (cross); the amplitude listing opens with its
/// zero-frequency line; the error listing has five fields on every line, line 1 too.
std::optional<Listing> byShape(const std::string& path, const std::vector<std::string>& lines) {
  std::string ignored;
  for (Kind kind : {Kind::amplitude, Kind::power, Kind::cross, Kind::error})
    if (std::optional<Listing> l = parseAs(path, lines, kind, ignored)) return l;
  return std::nullopt;
}

/// What is wrong with line 1 when it is not a line of numbers, as every listing's line 1
/// is; empty when it is one.
std::string lineOneFault(const std::string& path, const std::vector<std::string>& lines) {
  if (wordsOf(lines[0]).empty()) return "line 1 is empty";
  std::vector<Field> row;
  std::string error;
  if (fieldsOf(path, lines, 0, row, error)) return "";
  return error.substr(path.size() + 2);  // without "NAME, "
}

/// Why an error listing is not drawn by itself.
std::string errorListingRefusal(const std::string& path) {
  const std::string why =
      path + " is an error listing: it is drawn as bands in the picture of its cross spectrum listing; draw that one";
  if (letterOf(path) == 'E') return why + ": specplot " + withLetter(path, 'C');
  return why + ", with this file beside it named as that one with E in place of its C (xxxxC.PRN, xxxxE.PRN)";
}

}  // namespace

listinglayout::Layouts layoutsOf(Kind kind) {
  switch (kind) {
    case Kind::amplitude: return listinglayout::layoutsOf(listinglayout::Kind::amplitude);
    case Kind::power: return listinglayout::layoutsOf(listinglayout::Kind::power);
    case Kind::cross: return listinglayout::layoutsOf(listinglayout::Kind::cross);
    case Kind::error: return listinglayout::layoutsOf(listinglayout::Kind::error);
    case Kind::unknown: break;
  }
  return {};
}

const listinglayout::Layout& layoutOf(const Listing& l) {
  for (const listinglayout::Layout& layout : layoutsOf(l.kind))
    if (layout.channels == l.channels && layout.coherence == l.coherence) return layout;
  const listinglayout::Layouts layouts = layoutsOf(l.kind);
  return layouts.count > 0 ? *layouts.first : *listinglayout::layoutsOf(listinglayout::Kind::error).first;
}

char letterOf(std::string_view path) {
  const size_t p = letterPosition(path);
  if (p == std::string_view::npos) return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(path[p])));
}

Kind kindOf(std::string_view path) {
  switch (letterOf(path)) {
    case 'A': return Kind::amplitude;
    case 'P': return Kind::power;
    case 'C': return Kind::cross;
    case 'E': return Kind::error;
    default: return Kind::unknown;
  }
}

std::string kindName(Kind kind) {
  switch (kind) {
    case Kind::amplitude: return "amplitude spectrum listing";
    case Kind::power: return "power spectrum listing";
    case Kind::cross: return "cross spectrum listing";
    case Kind::error: return "error listing";
    case Kind::unknown: break;
  }
  return "file of no listing kind";
}

char letterFor(Kind kind) {
  switch (kind) {
    case Kind::amplitude: return 'A';
    case Kind::power: return 'P';
    case Kind::cross: return 'C';
    case Kind::error: return 'E';
    case Kind::unknown: break;
  }
  return 0;
}

Kind kindNamed(std::string_view word) {
  std::string w(word);
  for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (w == "a" || w == "amplitude") return Kind::amplitude;
  if (w == "p" || w == "power") return Kind::power;
  if (w == "c" || w == "cross") return Kind::cross;
  if (w == "e" || w == "error") return Kind::error;
  return Kind::unknown;
}

std::string errorListingBeside(std::string_view crossPath) {
  return letterOf(crossPath) == 'C' ? withLetter(crossPath, 'E') : std::string();
}

std::string withLetter(std::string_view path, char letter) {
  std::string s(path);
  const size_t p = letterPosition(path);
  if (p == std::string_view::npos) return s;
  const bool lower = std::islower(static_cast<unsigned char>(s[p])) != 0;
  s[p] = static_cast<char>(lower ? std::tolower(static_cast<unsigned char>(letter))
                                 : std::toupper(static_cast<unsigned char>(letter)));
  return s;
}

bool parseField(std::string_view text, Field& field) {
  field.text = std::string(text);
  field.value.reset();
  if (text.empty()) return false;
  if (text.find_first_not_of('*') == std::string_view::npos) return true;
  std::string s(text);
  // The three-digit exponent form drops the "E": ".12345-100" is .12345E-100.
  const size_t sign = s.find_first_of("+-", 1);
  if (sign != std::string::npos && s.find_first_of("Ee") == std::string::npos) s.insert(sign, "E");
  if (s.find_first_of("0123456789") == std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
  if (s.find_first_not_of("+-.0123456789Ee") != std::string::npos) return false;  // no "inf", "nan", hex
  field.value = v;
  return true;
}

std::optional<Listing> read(const std::string& path, std::string& error, Kind told) {
  std::vector<std::string> lines;
  if (!readLines(path, lines, error)) return std::nullopt;
  std::optional<Listing> found = byShape(path, lines);
  if (told != Kind::unknown) {
    const std::string option = std::string("--kind ") + letterFor(told);
    if (found && found->kind != told) {
      error = path + ": " + option + " says " + aKind(told) + ", but it holds " + aKind(found->kind) +
              "; give --kind " + letterFor(found->kind) + " or leave --kind out";
      return std::nullopt;
    }
    if (!found) {
      const std::string fault = lineOneFault(path, lines);
      if (!fault.empty()) {
        error = path + ": not a listing of spectrum, so not the " + kindName(told) + " that " + option + " says (" +
                fault + ")";
        return std::nullopt;
      }
      // A listing of that kind that breaks its layout somewhere: the reader of the kind says where.
      parseAs(path, lines, told, error);
      return std::nullopt;
    }
  }
  if (found) {
    if (found->kind != Kind::error) return found;
    error = errorListingRefusal(path);
    return std::nullopt;
  }
  // No layout fits. A file of numbers whose name names a kind is taken for a listing of that
  // kind that breaks its layout somewhere, and the reader of the kind says where.
  const Kind named = kindOf(path);
  if (named != Kind::unknown && lineOneFault(path, lines).empty()) {
    if (named == Kind::error)
      error = errorListingRefusal(path);
    else
      parseAs(path, lines, named, error);
    return std::nullopt;
  }
  error = path +
          ": not a listing of spectrum (no amplitude, power, cross or error listing found in it); "
          "--kind says which kind it is";
  return std::nullopt;
}

std::optional<Listing> readError(const std::string& path, std::string& error) {
  return readAs(path, Kind::error, error);
}

}  // namespace listing
