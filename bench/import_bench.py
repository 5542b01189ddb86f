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
   samples already in memory (the resampling alone).

The files are made with numpy (fixed seed) in a scratch folder under /tmp
(or --scratch), which is removed at the end. Needs numpy and scipy:
/usr/bin/python3 on the development machine.

    /usr/bin/python3 bench/import_bench.py [--build build] [--repeat 3] [--gigabytes 1]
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


def best_of(repeat, run, clean=lambda: None):
    """The least wall time of repeat runs; clean() before each, untimed."""
    times = []
    for _ in range(repeat):
        clean()
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    p.add_argument("--repeat", type=int, default=3)
    p.add_argument("--gigabytes", type=float, default=1.0)
    p.add_argument("--minutes", type=float, default=10.0)
    p.add_argument("--scratch", default=tempfile.gettempdir())
    a = p.parse_args()
    dataimport = os.path.abspath(os.path.join(a.build, "bin", "dataimport"))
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

        def imported():
            subprocess.run([dataimport, "--split", "--points", "8192", big, os.path.join(out, "A001.DAT")],
                           check=True, stdout=subprocess.DEVNULL)

        def dd():
            subprocess.run(["dd", "if=" + big, "of=" + copied, "bs=1M", "status=none"], check=True)

        t_cp = best_of(a.repeat, copy, no_copy)
        t_dd = best_of(a.repeat, dd, no_copy)
        no_copy()
        t_import = best_of(a.repeat, imported, no_import)
        written = sum(os.path.getsize(os.path.join(out, n)) for n in os.listdir(out))
        shutil.rmtree(out)
        os.remove(big)
        mb = size / 1e6
        print(f"1 GB WAV ({size} bytes, 2 x float32, 50 kHz), best of {a.repeat}:")
        print(f"  cp          {t_cp:7.3f} s  {mb / t_cp:8.1f} MB/s")
        print(f"  dd bs=1M    {t_dd:7.3f} s  {mb / t_dd:8.1f} MB/s  (read and write through user space)")
        print(f"  dataimport  {t_import:7.3f} s  {mb / t_import:8.1f} MB/s  ({written} bytes written)"
              f"  = {t_cp / t_import:.2f} x cp's throughput (goal >= 0.5)")

        # 2. 10 minutes of 48 kHz stereo resampled to 50 kHz
        wav = os.path.join(work, "ten.wav")
        frames = int(a.minutes * 60 * 48000)
        write_float_wav(wav, 48000, frames, rng)
        raw = np.fromfile(wav, dtype="<f4", offset=44).reshape(-1, 2).astype(np.float64)
        out = os.path.join(work, "B001.DAT")

        def soxr():
            subprocess.run([dataimport, "--resample", "50000", "--points", "8192", wav, out],
                           check=True, stdout=subprocess.DEVNULL)

        def poly():
            scipy.signal.resample_poly(raw, 25, 24, axis=0)

        t_soxr = best_of(a.repeat, soxr, lambda: os.path.exists(out) and os.remove(out))
        t_poly = best_of(a.repeat, poly)
        print(f"{a.minutes:g} min of 48 kHz stereo to 50 kHz ({frames} frames), best of {a.repeat}:")
        print(f"  dataimport --resample (whole import)  {t_soxr:7.3f} s")
        print(f"  scipy resample_poly (in memory)       {t_poly:7.3f} s"
              f"  = dataimport {t_poly / t_soxr:.1f} x faster (goal >= 5)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
