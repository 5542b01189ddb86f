#!/usr/bin/env bash
# Times whole spectrum runs on a large generated data file.
#   bench/spectrum_run.sh [records] [points]
# One channel: power spectrum, mean removed, Hanning window, 50% overlap.
# Two channels (when the two-channel pass is present): cross spectrum with
# coherence, Hanning window, 50% overlap.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bin="$top/build/bin"
records="${1:-4000}"
points="${2:-4096}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$work" "$records" "$points" <<'PY'
import array, math, random, struct, sys
work, records, points = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(1)
one = array.array("h", (int(2000 * math.sin(0.05 * i)) + random.randint(-500, 500) for i in range(points)))
two = array.array("h", (v for i in range(points // 2) for v in (one[i], one[(i + 3) % points])))
if sys.byteorder != "little":
    one.byteswap(); two.byteswap()
for name, chans, rec in (("B001.DAT", 1, one), ("C001.DAT", 2, two)):
    with open(f"{work}/{name}", "wb") as f:
        f.write(struct.pack("<hihi", chans, 2 * points, records, 1000))
        f.write(struct.pack("<8h", *([0] * 8)))
        data = rec.tobytes()
        for _ in range(records):
            f.write(data)
PY

cd "$work"
size=$(stat -c %s B001.DAT)
echo "one channel: $records records of $points points ($size bytes)"
start=$(date +%s%N)
printf 'v\nn\nm\nn\n1\np\ny\nh\ny\n' | "$bin/spectrum" B001 > one.out
end=$(date +%s%N)
grep -q "Program terminated successfully." one.out
echo "  elapsed: $(( (end - start) / 1000000 )) ms"

echo "two channels: $records records of 2 x $((points / 2)) points"
start=$(date +%s%N)
printf 'v\nn\nm\nn\n2\nv\nn\nm\nn\nc\ny\ny\nh\ny\n' | "$bin/spectrum" C001 > two.out
end=$(date +%s%N)
if grep -q "Program terminated successfully." two.out; then
  echo "  elapsed: $(( (end - start) / 1000000 )) ms"
else
  echo "  (not available)"
fi
