// The progress bar on standard error, shown only when that is a terminal.
#pragma once

namespace specan {

class ProgressBar {
 public:
  ProgressBar();
  ~ProgressBar() { done(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  /// Shows the part done, 0 to 1; redraws only when the percentage changes.
  void show(double fraction);
  /// Clears the bar.
  void done();

 private:
  bool enabled_;
  int shown_ = -1;
};

}  // namespace specan
