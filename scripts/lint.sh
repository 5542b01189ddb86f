#!/usr/bin/env bash
# clang-tidy (.clang-tidy, and tests/.clang-tidy for the tests) on every C++
# source of the tree, in parallel, from the compile commands of BUILD_DIR (any
# configured preset; CI uses debug). The benchmarks are left out: they are in
# the compile commands only of a build with -DSUITE_BENCH=ON and Google
# Benchmark installed; so is python/, which pip builds against Python.h and
# pybind11 outside these compile commands. Fails on any finding.
#   bash scripts/lint.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: lint.sh BUILD_DIR}
[ -f "$build/compile_commands.json" ] || { echo "$build/compile_commands.json is missing: configure a preset first." >&2; exit 1; }
git ls-files -- '*.cpp' ':!:bench/*' ':!:python/*' |
  xargs -P "${LINT_JOBS:-8}" -n 4 clang-tidy-14 -p "$build" --quiet 2>/dev/null | tee "$build/clang-tidy.log"
! grep -qE '(warning|error):' "$build/clang-tidy.log"
