// The one refusal of the problems found before the first sample.
#include "problems.h"

namespace dataimport {

void Problems::refuseIfAny() const {
  if (texts_.empty()) return;
  if (texts_.size() == 1) throw Refusal(texts_[0]);
  std::string text = inputLead_ + std::to_string(texts_.size()) + " problems: ";
  for (size_t k = 0; k < texts_.size(); ++k) {
    const std::string& t = texts_[k];
    text += (k > 0 ? "; " : "") + std::to_string(k + 1) + ") " +
            (t.compare(0, inputLead_.size(), inputLead_) == 0 ? t.substr(inputLead_.size()) : t);
  }
  throw Refusal(text);
}

}  // namespace dataimport
