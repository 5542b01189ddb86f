#!/usr/bin/env bash
# Runs every fuzz target of a build made with the fuzz preset (every
# bin/*_fuzz), all at once, each for RUNS executions or, with FUZZ_SECONDS
# set, for that many seconds, and prints one line per target: executions,
# coverage and whether it found anything. Fails when any target fails.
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
targets=()
for program in "$build"/bin/*_fuzz; do
  [ -x "$program" ] && targets+=("$(basename "$program" _fuzz)")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/bin" >&2; exit 1; }
if [ -n "${FUZZ_SECONDS:-}" ]; then limit=(-max_total_time="$FUZZ_SECONDS"); else limit=(-runs="$runs"); fi

mkdir -p "$out/tmp"
out=$(cd "$out" && pwd)
# The targets' private working directories go here, so that one left behind by
# a sanitizer report stays with the run's other results.
export TMPDIR="$out/tmp"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$out/artifacts/$t" "$here/corpus/$t"
  "$build/bin/${t}_fuzz" "${limit[@]}" -max_len=8192 -timeout=10 -print_final_stats=1 \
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
