#!/usr/bin/python3
"""dataimport against its yardsticks, measured side by side in one run:

1. a 1 GB WAV (two channels of float32 at 50 kHz, an interval of 20 us, so no
   resampling) imported with --split, against `cp` of the same file (which
   copies inside the kernel) and, for scale, `dd bs=1M` (which reads and
   writes through user space, as any converter must); each read from the
   page cache after one warm-up read, every run making new files, the best
   of --repeat runs; throughput in MB/s of input;
2. 10 minutes of 48 kHz stereo (float32 WAV) resampled to 50 kHz by
   dataimport (libsoxr, very high quality; the whole import: read, resample,
   write) against scipy.signal.resample_poly(x, 25, 24, axis=0) on the same
   samples already in memory (the resampling alone); then the same file
   resampled to 1 kHz against resample_poly(x, 1, 48, axis=0).

Each figure is the best of --repeat runs, followed by the median and the
worst (the machine is shared: the spread says how far to trust a ratio).
--build may be given more than once (an older build beside the new one):
every build's dataimport is then timed in the same run, the runs of the
builds interleaved.

The files are made with numpy (fixed seed) in a scratch folder under /tmp
(or --scratch), which is removed at the end. Needs numpy and scipy:
/usr/bin/python3 on the development machine.

    /usr/bin/python3 bench/import_bench.py [--build build [--build old]] [--repeat 3] [--gigabytes 1]
"""
import argparse
import os
import shutil
import subprocess
import tempfile
import time

import numpy as np
import scipy.signal


def write_float_wav(path, rate, frames, rng, chunk=1 << 22):
    """A WAVE_FORMAT_IEEE_FLOAT file of two channels, written in chunks."""
    channels, width = 2, 4
    data_bytes = frames * channels * width
    with open(path, "wb") as f:
        f.write(b"RIFF" + (36 + data_bytes).to_bytes(4, "little") + b"WAVE")
        f.write(b"fmt " + (16).to_bytes(4, "little") + (3).to_bytes(2, "little") +
                channels.to_bytes(2, "little") + rate.to_bytes(4, "little") +
                (rate * channels * width).to_bytes(4, "little") + (channels * width).to_bytes(2, "little") +
                (8 * width).to_bytes(2, "little"))
        f.write(b"data" + data_bytes.to_bytes(4, "little"))
        done = 0
        while done < frames:
            n = min(chunk, frames - done)
            t = (np.arange(done, done + n) / rate)[:, None]
            block = 0.5 * np.sin(2 * np.pi * np.array([1000.0, 440.0]) * t) + 0.01 * rng.standard_normal((n, 2))
            f.write(block.astype("<f4").tobytes())
            done += n


class Times:
    """The wall times of one case's runs."""

    def __init__(self):
        self.runs = []

    @property
    def best(self):
        return min(self.runs)

    def spread(self):
        ordered = sorted(self.runs)
        return f"(median {ordered[len(ordered) // 2]:.3f}, worst {ordered[-1]:.3f})"


def timed_rounds(repeat, cases):
    """Runs every (run, clean) case once per round, repeat rounds, interleaved;
    clean() before each run, untimed. One Times per case."""
    results = [Times() for _ in cases]
    for _ in range(repeat):
        for (run, clean), times in zip(cases, results):
            clean()
            start = time.perf_counter()
            run()
            times.runs.append(time.perf_counter() - start)
    return results


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", action="append",
                   help="a build folder (default: build beside bench/); again for another build to time beside it")
    p.add_argument("--repeat", type=int, default=3)
    p.add_argument("--gigabytes", type=float, default=1.0)
    p.add_argument("--minutes", type=float, default=10.0)
    p.add_argument("--scratch", default=tempfile.gettempdir())
    a = p.parse_args()
    builds = a.build or [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build")]
    programs = [os.path.abspath(os.path.join(b, "bin", "dataimport")) for b in builds]
    work = tempfile.mkdtemp(prefix="import-bench-", dir=a.scratch)
    rng = np.random.default_rng(15)
    try:
        # 1. a large WAV without resampling, against cp
        big = os.path.join(work, "big.wav")
        frames = int(a.gigabytes * 2**30) // 8
        write_float_wav(big, 50000, frames, rng)
        size = os.path.getsize(big)
        with open(big, "rb") as f:  # into the page cache
            while f.read(1 << 24):
                pass
        out = os.path.join(work, "out")
        os.mkdir(out)
        copied = os.path.join(work, "copy.wav")

        # Every run writes new files, as a first import or copy does.
        def no_copy():
            if os.path.exists(copied):
                os.remove(copied)

        def no_import():
            for name in os.listdir(out):
                os.remove(os.path.join(out, name))

        def copy():
            subprocess.run(["cp", big, copied], check=True)

        def importer(program):
            return lambda: subprocess.run([program, "--split", "--points", "8192", big, os.path.join(out, "A001.DAT")],
                                          check=True, stdout=subprocess.DEVNULL)

        def dd():
            subprocess.run(["dd", "if=" + big, "of=" + copied, "bs=1M", "status=none"], check=True)

        t_cp, t_dd, *t_imports = timed_rounds(a.repeat, [(copy, no_copy), (dd, no_copy)] +
                                              [(importer(program), no_import) for program in programs])
        no_copy()
        no_import()
        importer(programs[0])()
        written = sum(os.path.getsize(os.path.join(out, n)) for n in os.listdir(out))
        shutil.rmtree(out)
        os.remove(big)
        mb = size / 1e6
        print(f"1 GB WAV ({size} bytes, 2 x float32, 50 kHz), best of {a.repeat}:")
        print(f"  cp          {t_cp.best:7.3f} s  {mb / t_cp.best:8.1f} MB/s  {t_cp.spread()}")
        print(f"  dd bs=1M    {t_dd.best:7.3f} s  {mb / t_dd.best:8.1f} MB/s  {t_dd.spread()}  (read and write through user space)")
        for program, t_import in zip(programs, t_imports):
            print(f"  dataimport  {t_import.best:7.3f} s  {mb / t_import.best:8.1f} MB/s  {t_import.spread()}"
                  f"  = {t_cp.best / t_import.best:.2f} x cp's throughput (goal >= 0.5)  [{program}]")
        print(f"  ({written} bytes written)")

        # 2. 10 minutes of 48 kHz stereo resampled to 50 kHz and to 1 kHz
        wav = os.path.join(work, "ten.wav")
        frames = int(a.minutes * 60 * 48000)
        write_float_wav(wav, 48000, frames, rng)
        raw = np.fromfile(wav, dtype="<f4", offset=44).reshape(-1, 2).astype(np.float64)
        out = os.path.join(work, "B001.DAT")

        def no_output():
            if os.path.exists(out):
                os.remove(out)

        # up by 25/24 (the common case) and down by 48 (the converter's
        # reach, and so the segments' margins, grow with the ratio)
        for new_rate, up, down in ((50000, 25, 24), (1000, 1, 48)):
            def resampler(program, new_rate=new_rate):
                return lambda: subprocess.run([program, "--resample", str(new_rate), "--points", "8192", wav, out],
                                              check=True, stdout=subprocess.DEVNULL)

            def poly(up=up, down=down):
                scipy.signal.resample_poly(raw, up, down, axis=0)

            t_poly, *t_soxrs = timed_rounds(a.repeat, [(poly, lambda: None)] +
                                            [(resampler(program), no_output) for program in programs])
            print(f"{a.minutes:g} min of 48 kHz stereo to {new_rate / 1000:g} kHz ({frames} frames), best of {a.repeat}:")
            print(f"  scipy resample_poly (in memory)       {t_poly.best:7.3f} s  {t_poly.spread()}")
            for program, t_soxr in zip(programs, t_soxrs):
                print(f"  dataimport --resample (whole import)  {t_soxr.best:7.3f} s  {t_soxr.spread()}"
                      f"  = {t_poly.best / t_soxr.best:.1f} x faster than scipy (goal >= 5)  [{program}]")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
