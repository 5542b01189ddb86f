#!/usr/bin/env bash
# Peak resident memory of whole spectrum runs on 16384-point records.
#   bench/peak_memory.sh [records] [threads ...]
# One channel of 16384 counts per record: power spectrum, mean removed,
# Hanning window with 50% overlap; then two channels of 8192 points each:
# cross spectrum with coherence, Hanning window with overlap. Prints the peak
# resident set (getrusage of the finished child, in MiB) per thread setting.
# The passes never run more threads than the processors the run may use.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bin="$top/build/bin"
records="${1:-200}"
shift || true
threads=("${@:-1 4 64}")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work" "$records" "$bin" ${threads[@]} <<'PY'
import array, math, os, random, resource, struct, subprocess, sys
work, records, bin_dir = sys.argv[1], int(sys.argv[2]), sys.argv[3]
settings = sys.argv[4:]
random.seed(1)
points = 16384
one = array.array("h", (int(2000 * math.sin(0.05 * i)) + random.randint(-500, 500) for i in range(points)))
if sys.byteorder != "little":
    one.byteswap()
for name, chans in (("B001.DAT", 1), ("C001.DAT", 2)):
    with open(f"{work}/{name}", "wb") as f:
        f.write(struct.pack("<hihi", chans, 2 * points, records, 1000))
        f.write(struct.pack("<8h", *([0] * 8)))
        data = one.tobytes()
        for _ in range(records):
            f.write(data)
answers = {"B001": "V\nN\nM\nN\n1\nP\nY\nH\nY\n", "C001": "V\nN\nM\nN\n2\nV\nN\nM\nN\nC\nY\nY\nH\nY\n"}
print(f"{'SPECTRUM_THREADS':>16}  {'one channel':>12}  {'two channels':>12}   (peak RSS, MiB; {records} records of 16384 points)")
for t in settings:
    row = []
    for stem in ("B001", "C001"):
        env = dict(os.environ, SPECTRUM_THREADS=t)
        # Each run in its own child, so that RUSAGE_CHILDREN holds this run's peak alone.
        script = (f"import resource,subprocess,sys;"
                  f"subprocess.run([{bin_dir + '/spectrum'!r}, {stem!r}], input={answers[stem]!r}.encode(),"
                  f" stdout=subprocess.DEVNULL, cwd={work!r}, check=True);"
                  f"print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
        kib = int(subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, check=True).stdout)
        row.append(kib / 1024)
    print(f"{t:>16}  {row[0]:>12.1f}  {row[1]:>12.1f}")
PY
