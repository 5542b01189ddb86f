#!/usr/bin/env bash
# Runs every fuzz target of a build made with -DSUITE_FUZZ=ON, all at once (eight
# targets, so at most eight processes), each for RUNS executions, and prints one
# line per target: executions, coverage and whether it found anything.
#
#   bash fuzz/run.sh BUILD_DIR [RUNS] [OUT_DIR]
#
# Each target starts from its seed corpus fuzz/corpus/<target>/ and keeps the
# inputs it finds in OUT_DIR/corpus/<target>/; the seeds are not touched. An
# input that fails is written to OUT_DIR/artifacts/<target>/: minimize it
# (<target>_fuzz -minimize_crash=1 -runs=10000 FILE), add it to the seed corpus
# and fix the reader.
set -euo pipefail

build=$(cd "${1:?usage: run.sh BUILD_DIR [RUNS] [OUT_DIR]}" && pwd)
runs=${2:-1000000}
out=${3:-$build/fuzz-run}
here=$(cd "$(dirname "$0")" && pwd)
targets=(answers coeffile config datafile names text_values text_table npy)

mkdir -p "$out/tmp"
out=$(cd "$out" && pwd)
# The targets' private working directories go here, so that one left behind by
# a sanitizer report stays with the run's other results.
export TMPDIR="$out/tmp"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$out/artifacts/$t"
  "$build/bin/${t}_fuzz" -runs="$runs" -max_len=8192 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$t/" "$out/corpus/$t" "$here/corpus/$t" \
    >"$out/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for k in "${!targets[@]}"; do
  t=${targets[$k]}
  if wait "${pids[$k]}"; then result=clean; else result=FAILED; status=1; fi
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$t.log" | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "$out/$t.log" | tail -1 || true)
  found=$(find "$out/artifacts/$t" -type f | wc -l)
  printf '%-12s %s  executions=%s  %s  artifacts=%s  (log %s)\n' "$t" "$result" "${execs:-?}" "${cov:-}" "$found" "$out/$t.log"
done
exit $status
