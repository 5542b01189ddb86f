#!/usr/bin/env bash
# The main job on the bundled example data, run in build/example/:
#  1. spectrum: power spectrum of A001.DAT (one channel of counts: volts, mean
#     removed, no filter, Hanning window, no overlap) -> A001P.PRN;
#  2. dataimport: n001.csv, a recording of a system's input x and output y
#     (y is x through a low-pass filter and a delay of 20 ms, plus noise;
#     made by make_n001.py), with its time column t -> N001.DAT, two channels
#     of single-precision values, 8 records of 1024 points, 1000 us;
#  3. spectrum: cross spectrum of N001.DAT with coherence (real data, means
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
"$bin/dataimport" --time-column t "$top/examples/n001.csv" N001.DAT
"$bin/spectrum" N001 < "$top/examples/N001.ans"
for listing in A001P.PRN N001C.PRN N001E.PRN; do
  echo
  echo "== $work/$listing (first lines)"
  head -n 6 "$listing"
done

# 4. specplot: a picture of each listing, drawn by gnuplot: A001P.svg, and
#    N001C.svg with the random errors of N001E.PRN as bands: coherence near 1
#    below 150 Hz, and, on a linear frequency axis, the straight phase of the delay.
echo
"$bin/specplot" A001P.PRN
"$bin/specplot" --linear N001C.PRN

# 5. specan: the cross spectrum of the recording n001.csv as one continuous
#    series (segments of 256 points, 50% overlap, Hanning window, means
#    removed) -> n001_cross.csv, and its picture n001_cross.svg: |Pxy|, phase
#    and coherence with their random-error bands.
echo
"$bin/specan" --time-column t --type cross --channels x,y --segment 256 \
  -o n001_cross.csv --plot n001_cross.svg "$top/examples/n001.csv"
