// Helpers of the specplot tests: run any program with captured output and extra
// environment, read the facts of a picture (picture_facts.py), write the data
// files of the spectrum runs and read specplot's data files.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"
#include "test_bytes.h"

namespace plotsupport {

struct CommandResult {
  std::string out;  ///< standard output
  std::string err;  ///< standard error
  int status = -1;  ///< exit status, -1 when it did not exit normally
};

/// Runs argv[0] (searched on PATH unless it holds a "/") in cwd with input on its
/// standard input and the variables env set in its environment.
inline CommandResult runCommand(const std::vector<std::string>& argv, const std::string& cwd,
                                const std::vector<std::pair<std::string, std::string>>& env = {},
                                const std::string& input = "") {
  testsupport::TempDir io;
  const std::string in = io.file("in"), out = io.file("out"), err = io.file("err");
  testsupport::writeFile(in, input);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int i = open(in.c_str(), O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (i < 0 || o < 0 || e < 0) _exit(126);
    dup2(i, 0);
    dup2(o, 1);
    dup2(e, 2);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int w = 0;
  waitpid(pid, &w, 0);
  CommandResult r;
  r.out = testsupport::readFile(out);
  r.err = testsupport::readFile(err);
  r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  return r;
}

/// Runs the built specplot.
inline CommandResult specplot(const std::vector<std::string>& args, const std::string& cwd,
                              const std::vector<std::pair<std::string, std::string>>& env = {}) {
  std::vector<std::string> argv{std::string(SUITE_BIN_DIR) + "/specplot"};
  argv.insert(argv.end(), args.begin(), args.end());
  return runCommand(argv, cwd, env);
}

/// True when gnuplot is on PATH.
inline bool haveGnuplot() { return runCommand({"sh", "-c", "command -v gnuplot"}, "/").status == 0; }

/// One plot element of an SVG picture.
struct PlotFacts {
  int moves = 0;     ///< pen moves of its paths: its key sample, then one per piece of a line
  int polygons = 0;  ///< filled pieces of a band (its key sample included)
  int points = 0;    ///< point marks (the key sample included)
  /// True when it holds more than a key sample.
  bool drawn() const { return moves > 1 || polygons > 1 || points > 1; }
};

/// What picture_facts.py tells of a picture.
struct PictureFacts {
  bool ok = false;     ///< well-formed XML or a decodable PNG
  std::string report;  ///< the helper's whole output, for messages
  int width = 0, height = 0;
  std::vector<std::string> texts;          ///< SVG texts
  std::map<std::string, PlotFacts> plots;  ///< SVG plot elements by id ("gnuplot_plot_2b")
  int colours = 0;                         ///< PNG distinct pixel values
  double ink = 0.0;                        ///< PNG share of pixels off the most common colour

  /// Curves drawn in panel `letter` (a, b, c; 0 for a picture of one panel).
  int curvesIn(char letter) const {
    int n = 0;
    for (const auto& [id, p] : plots) {
      const char last = id.back();
      const bool inPanel = letter ? last == letter : (last >= '0' && last <= '9');
      if (inPanel && p.drawn()) ++n;
    }
    return n;
  }
  /// True when some text element holds exactly t.
  bool hasText(const std::string& t) const {
    for (const auto& x : texts)
      if (x == t) return true;
    return false;
  }
};

/// The facts of the picture at path.
inline PictureFacts pictureFacts(const std::string& path) {
  const std::string file = __FILE__;
  const std::string helper = file.substr(0, file.rfind('/')) + "/picture_facts.py";
  const CommandResult r = runCommand({"python3", helper, path}, "/");
  PictureFacts f;
  f.report = r.out + r.err;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "xml" || key == "colours") {
      std::string v;
      words >> v;
      if (key == "xml")
        f.ok = v == "ok";
      else
        f.colours = std::atoi(v.c_str()), f.ok = true;
    } else if (key == "size") {
      std::string w, h;
      words >> w >> h;
      f.width = std::atoi(w.c_str());
      f.height = std::atoi(h.c_str());
    } else if (key == "text") {
      f.texts.push_back(line.size() > 5 ? line.substr(5) : "");
    } else if (key == "plot") {
      std::string id, moves, polygons, points;
      words >> id >> moves >> polygons >> points;
      f.plots[id] =
          PlotFacts{std::atoi(moves.c_str() + 6), std::atoi(polygons.c_str() + 9), std::atoi(points.c_str() + 7)};
    } else if (key == "ink") {
      words >> f.ink;
    }
  }
  if (r.status != 0) f.ok = false;
  return f;
}

/// The rows of a data file that specplot wrote (comment lines skipped; NaN for a gap).
inline std::vector<std::vector<double>> dataRows(const std::string& path) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(testsupport::readFile(path));
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') rows.push_back(testsupport::numbers(line));
  return rows;
}

/// The column names in the heading of a data file that specplot wrote.
inline std::vector<std::string> dataColumns(const std::string& path) {
  std::istringstream in(testsupport::readFile(path));
  std::string line, word;
  std::getline(in, line);
  std::istringstream words(line);
  std::vector<std::string> names;
  words >> word;  // "#"
  while (words >> word) names.push_back(word);
  return names;
}

/// A data file of real samples: one channel, or two interleaved in pairs; records of n values.
inline std::string realFile(const std::vector<float>& x, const std::vector<float>& y, int n, int32_t micros) {
  const int channels = y.empty() ? 1 : 2;
  const int records = static_cast<int>(x.size()) / n;
  std::string s = testsupport::dataHeader(channels, 4 * channels * n, records, micros);
  for (size_t i = 0; i < x.size(); ++i) {
    s += testsupport::f32(x[i]);
    if (channels == 2) s += testsupport::f32(y[i]);
  }
  return s;
}

}  // namespace plotsupport
