// The readers' one kind of failure, which their callers throw too.
#pragma once

#include <stdexcept>

namespace readers {

/// A refusal: the one line that tells the user why an input, or what is asked of it, cannot be had.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace readers
