// specan's progress bar: the suite's one, named "specan".
#pragma once

#include "common/progress_bar.h"

namespace specan {

class ProgressBar : public progressbar::ProgressBar {
 public:
  ProgressBar() : progressbar::ProgressBar("specan") {}
};

}  // namespace specan
