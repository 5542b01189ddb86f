#!/usr/bin/env bash
# Peak resident memory of whole spectrum runs on 16384-point records.
#   bench/peak_memory.sh [--bin DIR] ... [records] [threads ...]
#   BIN=DIR bench/peak_memory.sh [records] [threads ...]
# DIR is the folder that holds spectrum (default build/bin) or the spectrum
# binary itself; --bin again measures other builds beside the first, one pair
# of columns each. One channel of 16384 counts per record: power spectrum,
# mean removed, Hanning window with 50% overlap; then two channels of 8192
# points each: cross spectrum with coherence, Hanning window with overlap.
# Prints the peak resident set (in MiB) per thread setting: GNU time's %M
# where /usr/bin/time is installed, else getrusage of the finished child,
# which never reports less than the resident set of the python that started
# it (about 10 MiB), because the kernel carries that over at exec.
# The passes never run more threads than the processors the run may use.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bins=()
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) [ $# -ge 2 ] || { echo "peak_memory.sh: --bin needs a folder or a binary" >&2; exit 2; }
           bins+=("$2"); shift 2 ;;
    --bin=*) bins+=("${1#--bin=}"); shift ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
[ ${#bins[@]} -gt 0 ] || bins=("${BIN:-$top/build/bin}")
binaries=()
for b in "${bins[@]}"; do
  [ -d "$b" ] && b="$b/spectrum"
  [ -x "$b" ] || { echo "peak_memory.sh: no spectrum binary at $b (build it, or give --bin DIR or BIN=DIR)" >&2; exit 2; }
  binaries+=("$(cd "$(dirname "$b")" && pwd)/$(basename "$b")")
done
records="${1:-200}"
shift || true
threads=("${@:-1 4 64}")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work" "$records" "${#binaries[@]}" "${binaries[@]}" ${threads[@]} <<'PY'
import array, math, os, random, resource, struct, subprocess, sys
work, records, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
binaries = sys.argv[4:4 + count]
settings = sys.argv[4 + count:]
gnu_time = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None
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


def peak_kib(binary, stem, threads):
    env = dict(os.environ, SPECTRUM_THREADS=threads)
    if gnu_time:
        # GNU time forks spectrum from its own small process and reports the peak of spectrum alone.
        out = os.path.join(work, "peak.txt")
        subprocess.run([gnu_time, "-f", "%M", "-o", out, binary, stem], input=answers[stem].encode(),
                       stdout=subprocess.DEVNULL, cwd=work, env=env, check=True)
        with open(out) as f:
            return int(f.read().split()[-1])
    # Each run in its own child, so that RUSAGE_CHILDREN holds this run's peak alone.
    script = (f"import resource,subprocess,sys;"
              f"subprocess.run([{binary!r}, {stem!r}], input={answers[stem]!r}.encode(),"
              f" stdout=subprocess.DEVNULL, cwd={work!r}, check=True);"
              f"print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    return int(subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, check=True).stdout)


how = "GNU time %M" if gnu_time else "getrusage of the child, at least the python's own resident set"
if count == 1:
    print(f"spectrum: {binaries[0]}")
    print(f"{'SPECTRUM_THREADS':>16}  {'one channel':>12}  {'two channels':>12}"
          f"   (peak RSS, MiB; {records} records of 16384 points; {how})")
else:
    for k, binary in enumerate(binaries):
        print(f"[{k + 1}] {binary}")
    print(f"{'SPECTRUM_THREADS':>16}" + "".join(f"  {f'[{k + 1}] one ch':>12}  {f'[{k + 1}] two ch':>12}"
                                             for k in range(count))
          + f"   (peak RSS, MiB; {records} records of 16384 points; {how})")
for t in settings:
    row = [peak_kib(binary, stem, t) / 1024 for binary in binaries for stem in ("B001", "C001")]
    print(f"{t:>16}" + "".join(f"  {v:>12.1f}" for v in row))
PY
