#!/usr/bin/env bash
# Runs the same analyses with two spectrum binaries and compares every console
# byte (time lines masked) and every file they leave, byte for byte; the second
# binary runs at several thread counts, with its scratch files and without
# them (SPECTRUM_SCRATCH=none). With the test library libdisk_shim.so beside
# the second binary (or named by DISK_SHIM), every scratch file is kept when
# it is deleted and compared too. For checking that a change to the record
# path leaves every result as it was.
#   scripts/compare_builds.sh OLD_SPECTRUM NEW_SPECTRUM [threads ...]
set -euo pipefail
old="$(realpath "$1")"
new="$(realpath "$2")"
shift 2
threads=("$@")
[ ${#threads[@]} -gt 0 ] || threads=(1 2 3 "$(nproc)")
shim="${DISK_SHIM:-$(dirname "$new")/libdisk_shim.so}"
[ -f "$shim" ] || { echo "no $shim: the scratch files are not compared"; shim=""; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import math, random, struct, sys
work = sys.argv[1]
random.seed(5)
def header(ch, size, numrec, micros=1000):
    return struct.pack("<hihi", ch, size, numrec, micros) + struct.pack("<8h", *([1] + [0] * 7))
def counts(n):
    return [int(3000 * math.sin(0.07 * i) + 800 * math.sin(1.3 * i) + random.randint(-400, 400)) for i in range(n)]
with open(f"{work}/A001.DAT", "wb") as f:                       # one channel, 33 records of 1024 counts
    f.write(header(1, 2048, 33))
    for _ in range(33): f.write(struct.pack("<1024h", *counts(1024)))
with open(f"{work}/C001.DAT", "wb") as f:                       # two channels, 17 records of 2 x 512 counts
    f.write(header(2, 2048, 17))
    for _ in range(17):
        a = counts(512); b = [v // 2 + random.randint(-50, 50) for v in a[3:] + a[:3]]
        f.write(struct.pack("<1024h", *[v for pair in zip(a, b) for v in pair]))
with open(f"{work}/R001.DAT", "wb") as f:                       # one channel of reals, 9 records of 256
    f.write(header(1, 1024, 9, 125))
    for _ in range(9): f.write(struct.pack("<256f", *[v / 1000.0 for v in counts(256)]))
with open(f"{work}/B001.DAT", "wb") as f:                       # one channel, 37 records of 8192 counts
    f.write(header(1, 16384, 37))
    for _ in range(37): f.write(struct.pack("<8192h", *counts(8192)))
with open(f"{work}/D001.DAT", "wb") as f:                       # two channels, 41 records of 2 x 2048 counts
    f.write(header(2, 8192, 41))
    for _ in range(41):
        a = counts(2048); b = [v // 2 + random.randint(-50, 50) for v in a[5:] + a[:5]]
        f.write(struct.pack("<4096h", *[v for pair in zip(a, b) for v in pair]))
with open(f"{work}/ACON.PRN", "w") as f: f.write("0.5 2.0 -0.01 0.001 0.0001\n")
PY

cases=(
  "A001|V\nN\nM\nN\n1\nP\nN\n"
  "A001|V\nN\nD\nN\n1\nA\nN\n"
  "A001|V\nN\nM\nL\n100\n4\n1\nP\nY\nH\nY\n"
  "A001|V\nN\nN\nH\n50\n3\n1\nP\nY\nP\nN\n"
  "A001|V\nN\nM\nB\n50\n200\n2\n1\nP\nY\nT\nY\n"
  "A001|V\nN\nM\nS\n50\n200\n2\n1\nA\nY\nW\nN\n"
  "A001|V\nY\n0.001\nM\nN\n1\nP\nY\nS\nY\n"
  "A001|O\nN\nM\nA\nN\n1\nP\nY\nD\nY\n"
  "C001|V\nN\nM\nN\n2\nV\nN\nM\nN\nC\nY\nY\nH\nY\n"
  "C001|V\nN\nM\nL\n100\n4\n2\nV\nN\nD\nB\n50\n200\n2\nC\nY\nN\n"
  "C001|V\nN\nN\nN\n2\nV\nN\nN\nN\nP\nY\nH\nN\n"
  "C001|V\nN\nN\nN\n2\nV\nN\nN\nN\nA\nN\n"
  "C001|V\nN\nM\nN\n2\nV\nN\nM\nN\nC\nN\nY\nT\nY\n"
  "R001|R\nM\nN\n1\nP\nY\nH\nY\n"
  "R001|R\nD\nL\n200\n2\n1\nA\nN\n"
  # Files of many batches of records, an odd count of them.
  "B001|V\nN\nM\nN\n1\nP\nN\n"
  "B001|V\nN\nM\nL\n100\n4\n1\nP\nY\nH\nY\n"
  "B001|V\nN\nD\nN\n1\nA\nY\nP\nN\n"
  "D001|V\nN\nM\nN\n2\nV\nN\nM\nN\nC\nY\nY\nH\nY\n"
  "D001|V\nN\nN\nN\n2\nV\nN\nN\nN\nP\nY\nW\nN\n"
  "D001|V\nN\nM\nN\n2\nV\nN\nD\nN\nA\nN\n"
)

run() {  # binary folder stem answers threads scratch
  local bin="$1" dir="$2" stem="$3" answers="$4" t="$5" scratch="$6"
  rm -rf "$dir" && mkdir -p "$dir/kept" && cp "$work"/*.DAT "$work"/*.PRN "$dir"/
  local keep=()
  [ -n "$shim" ] && [ "$scratch" = files ] && keep=(LD_PRELOAD="$shim" DISK_SHIM_KEEP_DIR="$dir/kept")
  (cd "$dir" && printf "$answers" | env "${keep[@]}" SPECTRUM_THREADS="$t" SPECTRUM_SCRATCH="$scratch" "$bin" "$stem" |
     sed -E 's/(Starting|Ending|Elapsed) time *: [0-9:.]+/\1 time/' > console.txt)
}

failed=0
for c in "${cases[@]}"; do
  stem="${c%%|*}"; answers="${c#*|}"
  run "$old" "$work/old" "$stem" "$answers" 1 files
  grep -q "Program terminated successfully." "$work/old/console.txt" || { echo "FAILED RUN $stem"; failed=1; }
  for scratch in files none; do
    for t in "${threads[@]}"; do
      run "$new" "$work/new" "$stem" "$answers" "$t" "$scratch"
      exclude=()
      [ "$scratch" = none ] && exclude=(-x kept)
      kept="$(ls "$work/old/kept" | wc -l) scratch files"
      [ "$scratch" = none ] && kept="no scratch files"
      if diff -r "${exclude[@]}" "$work/old" "$work/new" > /dev/null &&
         { [ "$scratch" = files ] || [ -z "$(ls "$work/new/kept")" ]; }; then
        echo "same   threads=$t scratch=$scratch ($kept)  $stem  $(printf "$answers" | tr '\n' ' ')"
      else
        echo "DIFFER threads=$t scratch=$scratch  $stem  $(printf "$answers" | tr '\n' ' ')"; failed=1
        diff -r "${exclude[@]}" "$work/old" "$work/new" | head -5
      fi
    done
  done
done
exit $failed
