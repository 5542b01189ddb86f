#!/usr/bin/env bash
# The main job on the bundled example data, run in build/example/:
#  1. spectrum: power spectrum of A001.DAT (one channel of counts: volts, mean
#     removed, no filter, Hanning window, no overlap) -> A001P.PRN;
#  2. noisegen: two channels of band-limited noise (50-150 Hz and 100-200 Hz,
#     1 kHz sampling, 4 sections, 8 records of 1024 points) -> N001.DAT;
#  3. spectrum: cross spectrum of N001.DAT with coherence (volts, means
#     removed, Hanning window, no overlap) -> N001C.PRN and N001E.PRN.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bin="$top/build/bin"
work="$top/build/example"
rm -rf "$work"
mkdir -p "$work"
cp "$top/examples/A001.DAT" "$work/"
cd "$work"
"$bin/spectrum" A001 < "$top/examples/A001.ans"
"$bin/noisegen" < "$top/examples/N001.noise"
"$bin/spectrum" N001 < "$top/examples/N001.ans"
for listing in A001P.PRN N001C.PRN N001E.PRN; do
  echo
  echo "== $work/$listing (first lines)"
  head -n 6 "$listing"
done

# 4. specplot: a picture of each listing, drawn by gnuplot: A001P.svg, and
#    N001C.svg with the random errors of N001E.PRN as bands.
echo
for listing in A001P.PRN N001C.PRN; do
  "$bin/specplot" "$listing"
done
