#!/usr/bin/env python3
"""specsuite against scipy.signal on 64 MB of float32 samples, in one run.

Rows, each timed in the same run, specsuite and scipy interleaved, best and
median of --reps (default 5):

  psd, one channel     specsuite.psd of 16 Mi samples      | welch
  psd, two channels    specsuite.psd of 2 x 8 Mi (2-D)     | welch along the axis
  cross                specsuite.cross of 2 x 8 Mi         | csd + coherence

Segment 1024, 50% overlap, hann (periodic), mean removed per segment: specan's
defaults. Ratios are specsuite / scipy; the goal is at most 0.2 on every row.
The memory column is the peak resident set of a fresh process running the
module's call alone, less what the process held with its input made (the
goal: at most 64 MB over the input).

  /usr/bin/python3 bench/python_bench.py [--reps 5] [--threads N]
  (PYTHONPATH must reach an installed specsuite: pip install --target DIR ./python)
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

import numpy as np
from scipy import signal

FS, SEGMENT = 48000.0, 1024
SAMPLES = 16 << 20  # 64 MB of float32

ROWS = ["psd, one channel", "psd, two channels", "cross"]


def data(row):
    rng = np.random.default_rng(5)
    if row == "psd, one channel":
        return rng.standard_normal(SAMPLES, dtype=np.float32)
    return rng.standard_normal((2, SAMPLES // 2), dtype=np.float32)


def ours(row, x, threads):
    import specsuite
    if row == "cross":
        return specsuite.cross(x[0], x[1], FS, segment=SEGMENT, threads=threads)
    return specsuite.psd(x, FS, segment=SEGMENT, threads=threads)


def theirs(row, x):
    settings = dict(fs=FS, nperseg=SEGMENT, noverlap=SEGMENT // 2, window="hann", detrend="constant")
    if row == "cross":
        signal.csd(x[0], x[1], **settings)
        return signal.coherence(x[0], x[1], **settings)
    return signal.welch(x, axis=-1, **settings)


def timed(call, reps):
    times = []
    for _ in range(reps):
        t = time.perf_counter()
        call()
        times.append(time.perf_counter() - t)
    return min(times), statistics.median(times)


def resident_mb(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field):
                return int(line.split()[1]) / 1024
    return 0.0


def memory_of(row, threads):
    """The peak over the input of one call, in a process of its own."""
    code = (f"import sys; sys.path[:0] = {sys.path!r}; import python_bench as b; x = b.data({row!r}); "
            f"base = b.resident_mb('VmRSS'); b.ours({row!r}, x, {threads!r}); "
            "print(b.resident_mb('VmHWM') - base)")
    out = subprocess.run([sys.executable, "-c", code], cwd=os.path.dirname(os.path.abspath(__file__)),
                         check=True, capture_output=True, text=True).stdout
    return float(out.split()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--threads", type=int, default=None)
    parser.add_argument("--json", action="store_true", help="print the rows as JSON as well")
    args = parser.parse_args()
    results = []
    print("| row | specsuite best / median s | scipy best / median s | ratio best / median | MB over the input |")
    print("|---|---|---|---|---|")
    for row in ROWS:
        x = data(row)
        ours(row, x, args.threads)  # the first call starts oneTBB's workers
        a = timed(lambda: ours(row, x, args.threads), args.reps)
        b = timed(lambda: theirs(row, x), args.reps)
        mb = memory_of(row, args.threads)
        results.append(dict(row=row, ours=a, scipy=b, ratio=(a[0] / b[0], a[1] / b[1]), memory_mb=mb))
        print(f"| {row} | {a[0]:.3f} / {a[1]:.3f} | {b[0]:.3f} / {b[1]:.3f} | "
              f"{a[0] / b[0]:.3f} / {a[1] / b[1]:.3f} | {mb:.1f} |", flush=True)
    if args.json:
        print(json.dumps(results))
    worst = max(r["ratio"][1] for r in results)
    print(f"worst median ratio {worst:.3f} (goal at most 0.2); most memory over the input "
          f"{max(r['memory_mb'] for r in results):.1f} MB (goal at most 64)")


if __name__ == "__main__":
    main()
