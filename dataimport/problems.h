// The problems an import finds before its first sample, named together in
// one refusal, and the input's name in front of a reader's refusal.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "readers/refusal.h"
#include "readers/sample_source.h"

namespace dataimport {

using readers::Refusal;

class Problems {
 public:
  explicit Problems(std::string inputLead) : inputLead_(std::move(inputLead)) {}
  /// Runs check; a Refusal from it is noted (its text already led by a file name, or by the input's).
  template <typename F>
  bool note(F check) {
    try {
      check();
      return true;
    } catch (const Refusal& e) {
      texts_.emplace_back(e.what());
      return false;
    }
  }
  void add(const std::string& text) { texts_.push_back(text); }
  /// Throws the refusal naming every problem noted, when there is one: the
  /// one line itself, or "NAME: N problems: 1) ...; 2) ...".
  void refuseIfAny() const;

 private:
  std::string inputLead_;
  std::vector<std::string> texts_;
};

/// Runs f; a Refusal from it gets the input's name in front.
template <typename F>
auto aboutInput(const std::string& path, F f) -> decltype(f()) {
  try {
    return f();
  } catch (const Refusal& e) {
    throw Refusal(readers::fileLead(path) + e.what());
  }
}

}  // namespace dataimport
