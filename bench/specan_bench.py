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
                  (the outputs of the repetition before removed first, on both sides)

and two rows of frequency responses on a second file, a reference and seven
responses (8 channels of float WAV, --frf-minutes, default 2):

  frf 2 channels  specan --type frf --ref 1 --channels 2   | wavfile.read + welch(x), then per
  frf 8 channels  specan --type frf --ref 1 --channels 2-8 | response csd(x, y) + welch(y) and
                                                             H1, H2, coherence from them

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


FRF_CHANNELS = 8


def make_frf_wav(path, minutes):
    frames = int(minutes * 60 * RATE)
    rng = np.random.default_rng(2)
    x = rng.standard_normal(frames)
    channels = [x]
    for r in range(1, FRF_CHANNELS):
        b, a = signal.butter(1, 500.0 * r, fs=RATE)
        channels.append(signal.lfilter(b, a, np.roll(x, r)) + 0.1 * rng.standard_normal(frames))
    wavfile.write(path, RATE, np.stack(channels, axis=1).astype(np.float32))


def scipy_frf(path, responses):
    kw = dict(fs=RATE, window="hann", nperseg=SEGMENT, noverlap=SEGMENT // 2, detrend="constant")
    start = time.perf_counter()
    _, data = wavfile.read(path)
    _, gxx = signal.welch(data[:, 0], **kw)
    for r in range(1, responses + 1):
        _, gxy = signal.csd(data[:, 0], data[:, r], **kw)
        _, gyy = signal.welch(data[:, r], **kw)
        h1, h2 = gxy / gxx, gyy / np.conj(gxy)
        coherence = np.abs(gxy) ** 2 / (gxx * gyy)
        np.abs(h1), np.angle(h1), np.abs(h2), coherence
    return time.perf_counter() - start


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


SPECTROGRAM_OUTPUTS = ("sg.npy", "sg_times.npy", "sg_frequencies.npy", "scipy_sg.npy", "scipy_sg_times.npy",
                       "scipy_sg_frequencies.npy")


def remove_spectrogram_outputs(work):
    for name in SPECTROGRAM_OUTPUTS:
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default=os.path.join(HERE, "..", "build", "bin", "specan"))
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--minutes", type=float, default=10.0)
    parser.add_argument("--frf-minutes", type=float, default=2.0)
    parser.add_argument("--keep", action="store_true")
    o = parser.parse_args()
    work = tempfile.mkdtemp(prefix="specan_bench_")
    wav = os.path.join(work, "stereo.wav")
    make_wav(wav, o.minutes)
    rows = [("psd", False, False), ("cross", True, False), ("psd bandpass", False, True),
            ("cross bandpass", True, True)]
    frf_wav = os.path.join(work, "frf.wav")
    make_frf_wav(frf_wav, o.frf_minutes)
    frf_rows = [("frf 2 channels", 1), ("frf 8 channels", FRF_CHANNELS - 1)]
    results = {name: {"specan": [], "scipy": [], "memory": []} for name, _, _ in rows + [("spectrogram", 0, 0)]}
    results.update({name: {"specan": [], "scipy": [], "memory": []} for name, _ in frf_rows})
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
        for name, responses in frf_rows:
            args = [frf_wav, "--segment", str(SEGMENT), "--overlap", "50", "--type", "frf", "--ref", "1",
                    "--channels", ",".join(str(c) for c in range(2, responses + 2)), "-o",
                    os.path.join(work, "out.csv")]
            seconds, memory = run_specan(o.bin, args, os.path.join(work, "memory.txt"))
            results[name]["specan"].append(seconds)
            results[name]["memory"].append(memory)
            results[name]["scipy"].append(scipy_frf(frf_wav, responses))
        args = [wav, "--type", "spectrogram", "--channels", "1", "--segment", str(SEGMENT), "--overlap", "50",
                "--output-format", "npy", "-o", sg_out + ".npy"]
        # The last repetition's 115 MB of rows removed first, on both sides:
        # freeing them is the file system's work, not the spectrogram's.
        remove_spectrogram_outputs(work)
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
    two, eight = results["frf 2 channels"]["specan"], results["frf 8 channels"]["specan"]
    print("frf: %.0f min of %d channels; 8 channels cost %.2f (best) / %.2f (median) times one pair (goal at most 3)"
          % (o.frf_minutes, FRF_CHANNELS, min(eight) / min(two), statistics.median(eight) / statistics.median(two)))
    if o.keep:
        print("work folder:", work)
    else:
        os.remove(wav)
        os.remove(frf_wav)
        remove_spectrogram_outputs(work)
        for name in ("out.csv", "memory.txt"):
            if os.path.exists(os.path.join(work, name)):
                os.remove(os.path.join(work, name))
        os.rmdir(work)


if __name__ == "__main__":
    main()
