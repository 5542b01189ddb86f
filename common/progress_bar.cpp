// The progress bar.
#include "progress_bar.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

namespace progressbar {

// Draws by rewriting one terminal line: every text starts with a carriage return. shown_ holds the
// percentage now on screen, -1 meaning none, so done() can be called again, as the destructor
// does, without writing anything.
ProgressBar::ProgressBar(std::string program)
    : prefix_("\r" + std::move(program) + " ["), enabled_(::isatty(STDERR_FILENO) == 1) {}

void ProgressBar::show(double fraction) {
  if (!enabled_) return;
  int percent = static_cast<int>(fraction * 100.0);
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  if (percent == shown_) return;
  shown_ = percent;
  constexpr int kWidth = 40;
  // Integer division rounds down: 49 percent gives 49 * 40 / 100 = 19 marks and 21 blanks.
  int filled = percent * kWidth / 100;
  std::string bar = prefix_ + std::string(static_cast<size_t>(filled), '#') +
                    std::string(static_cast<size_t>(kWidth - filled), ' ') + "] " + std::to_string(percent) + "%";
  std::fputs(bar.c_str(), stderr);
  std::fflush(stderr);
}

void ProgressBar::done() {
  if (!enabled_ || shown_ < 0) return;
  std::fputs(("\r" + std::string(60, ' ') + "\r").c_str(), stderr);
  std::fflush(stderr);
  shown_ = -1;
}

}  // namespace progressbar
