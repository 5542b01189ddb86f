#!/usr/bin/env python3
"""specan against scipy on 10 minutes of 48 kHz stereo float WAV, side by side.

Four rows, each timed in the same run, specan and scipy interleaved, best and
median of --reps (default 5):

  psd             specan --type psd          | wavfile.read + welch of both channels
  cross           specan --type cross        | wavfile.read + csd + coherence
  psd bandpass    the same with --filter bandpass:LO:HI:4
  cross bandpass  | sosfilt of the same sections over the whole series, then the same
  spectrogram     specan --type spectrogram --channels 1 --output-format npy | wavfile.read +
                  spectrogram of the left channel + np.save of values, times and frequencies

Segment 8192, 50% overlap, hann (periodic), mean removed per segment. specan
runs as a subprocess (wall time from start to exit, peak resident set from
/usr/bin/time -f %M); scipy is timed in-process around reading and computing. The
bandpass sections are the suite's design as tests/data/gen_specan_reference.py
evaluates it (each 4th-order section split into two second-order ones).
Ratios are specan / scipy; goals: at most 0.1 on every row, 64 MB of memory.

  /usr/bin/python3 bench/specan_bench.py [--bin build/bin/specan] [--reps 5] [--minutes 10] [--keep]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy import signal
from scipy.io import wavfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "data"))
import gen_specan_reference as reference  # noqa: E402

RATE, SEGMENT, LOW, HIGH = 48000, 8192, 100.0, 4000.0


def make_wav(path, minutes):
    frames = int(minutes * 60 * RATE)
    rng = np.random.default_rng(1)
    t = np.arange(frames) / RATE
    x = np.sin(2 * np.pi * 1000.0 * t) + rng.standard_normal(frames)
    y = 0.5 * np.roll(x, 7) + rng.standard_normal(frames)
    wavfile.write(path, RATE, np.stack([x, y], axis=1).astype(np.float32))


def run_specan(binary, args, memory_file):
    # The peak resident set from GNU time: a child forked from this python
    # would report the python's own pages as its maximum.
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-o", memory_file, "-f", "%M", binary] + args,
                          stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit("specan failed: %s" % " ".join(args))
    with open(memory_file) as f:
        return elapsed, int(f.read().split()[-1]) / 1024.0


def bandpass_sos():
    return reference.bandpass_sos(LOW, HIGH, 1.0 / RATE, 4)


def scipy_row(path, cross, filtered):
    kw = dict(fs=RATE, window="hann", nperseg=SEGMENT, noverlap=SEGMENT // 2, detrend="constant")
    start = time.perf_counter()
    _, data = wavfile.read(path)
    if filtered:
        data = signal.sosfilt(bandpass_sos(), data, axis=0)
    if cross:
        signal.csd(data[:, 0], data[:, 1], **kw)
        signal.coherence(data[:, 0], data[:, 1], **kw)
    else:
        signal.welch(data, axis=0, **kw)
    return time.perf_counter() - start


def scipy_spectrogram(path, out):
    start = time.perf_counter()
    _, data = wavfile.read(path)
    f, t, sxx = signal.spectrogram(data[:, 0], fs=RATE, window="hann", nperseg=SEGMENT, noverlap=SEGMENT // 2,
                                   detrend="constant", scaling="density", mode="psd")
    np.save(out + ".npy", sxx.T)
    np.save(out + "_times.npy", t)
    np.save(out + "_frequencies.npy", f)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default=os.path.join(HERE, "..", "build", "bin", "specan"))
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--minutes", type=float, default=10.0)
    parser.add_argument("--keep", action="store_true")
    o = parser.parse_args()
    work = tempfile.mkdtemp(prefix="specan_bench_")
    wav = os.path.join(work, "stereo.wav")
    make_wav(wav, o.minutes)
    rows = [("psd", False, False), ("cross", True, False), ("psd bandpass", False, True),
            ("cross bandpass", True, True)]
    results = {name: {"specan": [], "scipy": [], "memory": []} for name, _, _ in rows + [("spectrogram", 0, 0)]}
    sg_out = os.path.join(work, "sg")
    for _ in range(o.reps):
        for name, cross, filtered in rows:
            args = [wav, "--segment", str(SEGMENT), "--overlap", "50", "--type", "cross" if cross else "psd",
                    "-o", os.path.join(work, "out.csv")]
            if filtered:
                args += ["--filter", "bandpass:%g:%g:4" % (LOW, HIGH)]
            seconds, memory = run_specan(o.bin, args, os.path.join(work, "memory.txt"))
            results[name]["specan"].append(seconds)
            results[name]["memory"].append(memory)
            results[name]["scipy"].append(scipy_row(wav, cross, filtered))
        args = [wav, "--type", "spectrogram", "--channels", "1", "--segment", str(SEGMENT), "--overlap", "50",
                "--output-format", "npy", "-o", sg_out + ".npy"]
        seconds, memory = run_specan(o.bin, args, os.path.join(work, "memory.txt"))
        results["spectrogram"]["specan"].append(seconds)
        results["spectrogram"]["memory"].append(memory)
        results["spectrogram"]["scipy"].append(scipy_spectrogram(wav, os.path.join(work, "scipy_sg")))
    print("%.0f min of %d Hz stereo float WAV, segment %d, 50%% overlap, %d runs each, %d processors"
          % (o.minutes, RATE, SEGMENT, o.reps, os.cpu_count()))
    print("| row | specan best / median s | scipy best / median s | ratio best / median | peak MB |")
    print("|---|---|---|---|---|")
    for name in results:
        r = results[name]
        sb, sm = min(r["specan"]), statistics.median(r["specan"])
        pb, pm = min(r["scipy"]), statistics.median(r["scipy"])
        print("| %s | %.3f / %.3f | %.3f / %.3f | %.3f / %.3f | %.1f |"
              % (name, sb, sm, pb, pm, sb / pb, sm / pm, max(r["memory"])))
    if o.keep:
        print("work folder:", work)
    else:
        os.remove(wav)
        for name in ("out.csv", "memory.txt", "sg.npy", "sg_times.npy", "sg_frequencies.npy", "scipy_sg.npy",
                     "scipy_sg_times.npy", "scipy_sg_frequencies.npy"):
            if os.path.exists(os.path.join(work, name)):
                os.remove(os.path.join(work, name))
        os.rmdir(work)


if __name__ == "__main__":
    main()
