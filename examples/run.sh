#!/usr/bin/env bash
# The main job on the bundled example data: a power spectrum of A001.DAT
# (volts, mean removed, no filter, one channel, Hanning window, no overlap).
# Runs in build/example/ and leaves the listing there.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bin="$top/build/bin"
work="$top/build/example"
rm -rf "$work"
mkdir -p "$work"
cp "$top/examples/A001.DAT" "$work/"
cd "$work"
"$bin/spectrum" A001 < "$top/examples/A001.ans"
echo
echo "Listing: $work/A001P.PRN (first lines)"
head -n 8 A001P.PRN
