// The progress bar on standard error, shown only when that is a terminal.
#pragma once

#include <string>

namespace progressbar {

class ProgressBar {
 public:
  /// A bar that names its program: "\r<program> [####    ] 40%".
  explicit ProgressBar(std::string program);
  ~ProgressBar() { done(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  /// Shows the part done, 0 to 1; redraws only when the percentage changes.
  void show(double fraction);
  /// Clears the bar.
  void done();

 private:
  std::string prefix_;
  bool enabled_;
  int shown_ = -1;
};

}  // namespace progressbar
