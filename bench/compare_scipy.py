#!/usr/bin/env python3
"""Whole spectrum runs against scipy, side by side in one run.

Four cases, each run by `spectrum` (a subprocess fed an answers file, timed by
wall clock from its start to its exit) and by the same computation in
numpy/scipy (timed in-process around read + compute + write):

  1  one channel, power spectrum: volts, mean removed, Hanning, 50% overlap
  2  two channels, cross spectrum with coherence and random errors, Hanning,
     50% overlap
  3  case 1 with a 4-section (order 8) Butterworth lowpass on the channel
  4  case 2 with the same lowpass on each channel

Timings are the median of --reps repetitions (with --stat min the fastest, the
least disturbed on a shared machine), spectrum and scipy interleaved; ratios
are spectrum / scipy. Every spectrum row runs with its scratch files
(SPECTRUM_SCRATCH=files) and without them (none). The floor of a case is one
read of its data file plus the bytes of its scratch files written to the same
folder by a plain writer (1 MiB writes) and removed, timed in the same run;
spectrum with scratch files is measured against it. The default thread count
(SPECTRUM_THREADS unset) is measured against the best of 1, 2, 4 and 8, and
each row shows the context switches of the spectrum run (getrusage of the
children, voluntary and involuntary) and their number per record. The peak memory of a spectrum run is its maximum
resident set as /usr/bin/time -f %M reports it (n/a without GNU time). With --threads the spectrum cases are
repeated with SPECTRUM_THREADS set to each listed count (without it, only with
SPECTRUM_THREADS unset); --scaling adds spectrum alone at 1/4, 1/2 and all of
the records to show time growing linearly and memory staying flat.

How scipy is asked to do the same work:
  * welch/csd with window=hann(N, sym=True) (the symmetric Hanning window that
    spectrum uses), nperseg=N, noverlap=N//2, detrend='constant', on the whole
    file as one concatenated series. Spectrum's 50% overlap joins the second
    half of record k with the first half of record k+1 and discards the
    closing segment that wraps to record 1, so both average the same 2n - 1
    segments of the same samples.
  * The filtered cases design butter(8, fc, output='sos', fs=...) once and run
    sosfilt along the records (reshape to records x points, axis=1, each record
    from rest, as spectrum filters), then welch/csd on the concatenated
    filtered records as above. The sections are cast to float32 so the
    filtering stays in single precision, as in spectrum.
  * Densities: scipy doubles every one-sided bin except 0 and N/2; spectrum
    also doubles N/2, so that last bin differs by 2 and is left out of the
    sanity ratios. Phase: spectrum lists the phase of channel 1 minus channel
    2, i.e. angle(conj(Pxy)) for scipy's Pxy = conj(X)*Y.
  * scipy runs on one thread (scipy.fft's default workers).

Run as:  bench/compare_scipy.py [--quick] [--threads 1,2,15] [--scaling]
It needs numpy and scipy; when the python that starts it lacks them it
re-executes itself under /usr/bin/python3.
"""

import os
import sys

SYSTEM_PYTHON = "/usr/bin/python3"

try:
    import numpy as np
    import scipy
    import scipy.signal
except ImportError:
    if os.environ.get("COMPARE_SCIPY_REEXEC") != "1" and os.path.exists(SYSTEM_PYTHON) \
            and os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON):
        os.environ["COMPARE_SCIPY_REEXEC"] = "1"
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, os.path.abspath(__file__)] + sys.argv[1:])
    sys.exit("compare_scipy.py: needs numpy and scipy (try /usr/bin/python3 %s)" % sys.argv[0])

import argparse
import resource
import shutil
import statistics
import struct
import subprocess
import tempfile
import time
from dataclasses import dataclass, field

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VOLTS_PER_COUNT = np.float32(0.0048828125)   # gain code 0
INTERVAL_US = 1000                          # sampling interval: fs = 1000 Hz
SECTIONS = 4                                # lowpass sections: order 8
CUTOFF_FRACTION = 0.1                       # lowpass cutoff as a fraction of fs
MEMORY_GOAL_MB = 32.0
SUCCESS_LINE = "Program terminated successfully."
GNU_TIME = "/usr/bin/time"                  # reports the peak resident set (%M)


# ---------------------------------------------------------------------------
# Cases

@dataclass
class Case:
    """One comparison: which data file, which dialogue answers, which goal."""
    number: int
    title: str
    stem: str              # data file stem (also the listing stem)
    channels: int
    filtered: bool
    goal_ratio: float          # against scipy, with scratch files
    goal_none: float           # against scipy, SPECTRUM_SCRATCH=none (0: no goal)
    answers: str = field(default="")

    def listing(self):
        """Name of spectrum's spectrum listing for this case."""
        return self.stem + ("P.PRN" if self.channels == 1 else "C.PRN")


def answers_for(channels, cutoff_hz):
    """Dialogue answers: volts, gain-code factor, mean removed, optional
    lowpass, power (1 channel) or cross with coherence (2 channels), Hanning,
    50% overlap."""
    def channel_filter():
        if cutoff_hz is None:
            return ["N"]
        return ["L", "%g" % cutoff_hz, str(SECTIONS)]
    lines = ["V", "N", "M"] + channel_filter() + [str(channels)]
    if channels == 1:
        lines += ["P"]
    else:
        lines += ["V", "N", "M"] + channel_filter() + ["C", "Y"]
    lines += ["Y", "H", "Y"]
    return "\n".join(lines) + "\n"


def make_cases(selected):
    """The four cases, restricted to the selected numbers."""
    cutoff = CUTOFF_FRACTION * 1e6 / INTERVAL_US
    cases = [
        Case(1, "1ch power", "B001", 1, False, 0.25, 0.08),
        Case(2, "2ch cross+coh", "C001", 2, False, 0.25, 0.08),
        Case(3, "1ch power lowpass", "B001", 1, True, 0.4, 0.15),
        Case(4, "2ch cross+coh lowpass", "C001", 2, True, 0.4, 0.0),
    ]
    for case in cases:
        case.answers = answers_for(case.channels, cutoff if case.filtered else None)
    return [c for c in cases if c.number in selected]


# ---------------------------------------------------------------------------
# Data files

def make_signals(records, points, seed=20240601):
    """Deterministic int16 counts: one channel of records x points, and two
    channels of records x (points/2) pairs. A 50 Hz and a 180 Hz sine in noise;
    channel 2 is channel 1 three samples later plus its own noise, so the
    coherence is high but below 1."""
    rng = np.random.default_rng(seed)
    fs = 1e6 / INTERVAL_US

    def tones(n):
        t = np.arange(n, dtype=np.float64) / fs
        return 2000.0 * np.sin(2 * np.pi * 50.0 * t) + 600.0 * np.sin(2 * np.pi * 180.0 * t)

    def counts(values):
        return np.clip(np.rint(values), -32768, 32767).astype("<i2")

    n1 = records * points
    one = counts(tones(n1) + 400.0 * rng.standard_normal(n1))

    half = points // 2
    n2 = records * half
    base = tones(n2 + 3) + 400.0 * rng.standard_normal(n2 + 3)
    x = counts(base[3:])
    y = counts(base[:-3] + 250.0 * rng.standard_normal(n2))
    two = np.empty(2 * n2, dtype="<i2")
    two[0::2] = x
    two[1::2] = y
    return one.reshape(records, points), two.reshape(records, points)


def write_data_file(path, channels, counts):
    """Binary data file: 28-byte header (channel count, record size, record
    count, interval in microseconds, 8 gain codes 0), then the records."""
    records, values = counts.shape
    with open(path, "wb") as f:
        f.write(struct.pack("<hihi", channels, 2 * values, records, INTERVAL_US))
        f.write(struct.pack("<8h", *([0] * 8)))
        f.write(np.ascontiguousarray(counts, dtype="<i2").tobytes())


# ---------------------------------------------------------------------------
# spectrum runs

@dataclass
class Run:
    seconds: float
    peak_mb: float
    switches: int = 0   # context switches, voluntary and involuntary (getrusage of the children)


FLOOR_GOAL = 1.25          # spectrum with scratch files against the floor
THREAD_GOAL = 1.10         # the default thread count against the best of 1, 2, 4, 8
BEST_OF = (1, 2, 4, 8)


def children_switches():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_nvcsw + usage.ru_nivcsw


def scratch_bytes(case, records, points):
    """Bytes spectrum writes to its scratch files for the case: the prepared
    records (4 bytes a value) and, with 50% overlap, twice as many tapered ones."""
    prepared = 12 + 4 * records * points
    return [prepared, 12 + 2 * (prepared - 12)]


def run_floor(workdir, case, records, points):
    """The floor: one read of the data file and the scratch files' bytes
    written to the same folder by a plain writer (1 MiB writes), then removed."""
    path = os.path.join(workdir, case.stem + ".DAT")
    chunk = bytes(1 << 20)
    start = time.perf_counter()
    with open(path, "rb", buffering=0) as f:
        while f.read(1 << 20):
            pass
    names = []
    for k, size in enumerate(scratch_bytes(case, records, points)):
        name = os.path.join(workdir, "floor%d.tmp" % k)
        names.append(name)
        fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        left = size
        while left > 0:
            left -= os.write(fd, chunk[:min(left, len(chunk))])
        os.close(fd)
    for name in names:
        os.remove(name)
    return time.perf_counter() - start


def run_spectrum(binary, workdir, case, threads, scratch="files"):
    """Runs spectrum on the case's data file in workdir; wall time from start
    to exit and the peak resident set of spectrum alone.

    The peak comes from GNU time (-f %M), which forks spectrum from its own
    small process: a child forked straight from this python would report the
    python's resident set, which the kernel carries over into the child's
    maximum at exec. The wrapper adds about a millisecond to the wall time."""
    env = dict(os.environ)
    env.pop("SPECTRUM_THREADS", None)
    if threads is not None:
        env["SPECTRUM_THREADS"] = str(threads)
    env["SPECTRUM_SCRATCH"] = scratch
    answers = os.path.join(workdir, "answers.txt")
    console = os.path.join(workdir, "console.txt")
    peak_file = os.path.join(workdir, "peak.txt")
    with open(answers, "w") as f:
        f.write(case.answers)
    command = [binary, case.stem]
    if os.access(GNU_TIME, os.X_OK):
        command = [GNU_TIME, "-f", "%M", "-o", peak_file] + command
    with open(answers, "rb") as stdin, open(console, "wb") as stdout:
        switches = children_switches()
        start = time.perf_counter()
        status = subprocess.call(command, cwd=workdir, env=env, stdin=stdin, stdout=stdout,
                                 stderr=subprocess.STDOUT)
        seconds = time.perf_counter() - start
        switches = children_switches() - switches
    with open(console, "rb") as f:
        text = f.read().decode("latin-1")
    if status != 0 or SUCCESS_LINE not in text:
        tail = "\n".join(text.replace("\r", "\n").splitlines()[-15:])
        raise SystemExit("spectrum failed on case %d (exit %d):\n%s" % (case.number, status, tail))
    peak_mb = float("nan")
    if command[0] == GNU_TIME:
        with open(peak_file) as f:
            peak_mb = int(f.read().split()[-1]) / 1024.0
    return Run(seconds, peak_mb, switches)


def read_listing(path):
    """Bins 1 .. N/2 of a spectrum listing (the two heading lines skipped)."""
    rows = []
    with open(path, encoding="latin-1") as f:
        for line in f.read().replace("\r", "\n").splitlines()[2:]:
            if line.strip():
                rows.append([float(v) for v in line.split()])
    return np.array(rows)


# ---------------------------------------------------------------------------
# scipy runs

def read_volts(path):
    """Header fields and the samples in volts (float32)."""
    with open(path, "rb") as f:
        channels, record_size, records, interval_us = struct.unpack("<hihi", f.read(12))
    counts = np.fromfile(path, dtype="<i2", offset=28)
    return channels, records, record_size // 2, 1e6 / interval_us, counts.astype(np.float32) * VOLTS_PER_COUNT


def lowpass(series, records, points, fs):
    """Each record filtered from rest with the order-8 Butterworth lowpass,
    joined again into one series."""
    sos = scipy.signal.butter(2 * SECTIONS, CUTOFF_FRACTION * fs, output="sos", fs=fs).astype(np.float32)
    return scipy.signal.sosfilt(sos, series.reshape(records, points), axis=1).ravel()


def welch_args(points, fs):
    return dict(fs=fs, window=scipy.signal.windows.hann(points, sym=True), nperseg=points,
                noverlap=points // 2, detrend="constant")


def scipy_power(path, out, filtered):
    """Case 1 and 3: one-channel power spectrum listing. Returns densities of
    bins 1 .. N/2."""
    _, records, points, fs, volts = read_volts(path)
    if filtered:
        volts = lowpass(volts, records, points, fs)
    freq, density = scipy.signal.welch(volts, **welch_args(points, fs))
    freq, density = freq[1:], density[1:]
    np.savetxt(out, np.column_stack([freq, np.log10(freq), density,
                                     np.log10(np.maximum(density, 1e-20))]),
               fmt=["%11.5f", "%11.5f", "%15.5e", "%11.5f"])
    return density


def scipy_cross(path, out, error_out, filtered):
    """Case 2 and 4: cross spectrum with coherence and the random errors.
    Returns |G|, phase and coherence of bins 1 .. N/2."""
    _, records, values, fs, volts = read_volts(path)
    points = values // 2
    x, y = volts[0::2], volts[1::2]
    if filtered:
        x = lowpass(x, records, points, fs)
        y = lowpass(y, records, points, fs)
    args = welch_args(points, fs)
    freq, pxy = scipy.signal.csd(x, y, **args)
    _, pxx = scipy.signal.welch(x, **args)
    _, pyy = scipy.signal.welch(y, **args)
    freq, pxy, pxx, pyy = freq[1:], pxy[1:], pxx[1:], pyy[1:]
    magnitude = np.abs(pxy)
    coherence = magnitude ** 2 / (pxx * pyy)
    phase = np.angle(np.conj(pxy))            # channel 1 minus channel 2
    adjusted = np.unwrap(phase)
    gamma = np.sqrt(coherence)
    n = records
    magnitude_error = 1.0 / (gamma * np.sqrt(n))
    phase_sd = np.sqrt(1.0 - coherence) / (gamma * np.sqrt(2.0 * n)) * (180.0 / np.pi)
    coherence_error = np.sqrt(2.0) * (1.0 - coherence) / (gamma * np.sqrt(n))
    np.savetxt(out, np.column_stack([freq, np.log10(freq), magnitude, np.log10(magnitude),
                                     phase, adjusted, coherence]),
               fmt=["%11.5f", "%11.5f", "%15.5e", "%11.5f", "%11.5f", "%11.5f", "%15.5e"])
    np.savetxt(error_out, np.column_stack([freq, np.log10(freq), magnitude_error,
                                           phase_sd, coherence_error]), fmt="%11.5f")
    return magnitude, phase, coherence


def run_scipy(workdir, case):
    """One scipy run of the case; time around read + compute + write."""
    path = os.path.join(workdir, case.stem + ".DAT")
    start = time.perf_counter()
    if case.channels == 1:
        result = scipy_power(path, os.path.join(workdir, "scipy_P.txt"), case.filtered)
    else:
        result = scipy_cross(path, os.path.join(workdir, "scipy_C.txt"),
                             os.path.join(workdir, "scipy_E.txt"), case.filtered)
    return time.perf_counter() - start, result


# ---------------------------------------------------------------------------
# Sanity line

def sanity_line(workdir, case, result):
    """Shows that both sides compute the same thing: peak bin and median ratios
    (the N/2 bin, doubled by spectrum only, left out)."""
    listing = read_listing(os.path.join(workdir, case.listing()))
    if case.channels == 1:
        ours, theirs = listing[:, 2], result
        ratio = np.median(ours[:-1] / theirs[:-1])
        return ("peak bin %d vs %d (%.2f Hz), median density ratio %.4f"
                % (np.argmax(ours) + 1, np.argmax(theirs) + 1, listing[np.argmax(ours), 0], ratio))
    magnitude, phase, coherence = result
    ours = listing[:, 2]
    peak = np.argmax(ours)
    ratio = np.median(ours[:-1] / magnitude[:-1])
    coherence_ratio = np.median(listing[:-1, 6] / coherence[:-1])
    phase_diff = np.angle(np.exp(1j * (listing[peak, 4] - phase[peak])))
    return ("peak bin %d vs %d (%.2f Hz), median |G| ratio %.4f, median coherence ratio %.4f, "
            "phase at peak %.4f vs %.4f rad (diff %.1e)"
            % (peak + 1, np.argmax(magnitude) + 1, listing[peak, 0], ratio, coherence_ratio,
               listing[peak, 4], phase[peak], phase_diff))


# ---------------------------------------------------------------------------
# Driver

def parse_threads(text):
    """--threads: comma-separated counts; 'all' stands for the usable cores."""
    counts = []
    for word in filter(None, text.split(",")):
        counts.append(len(os.sched_getaffinity(0)) if word == "all" else int(word))
    return counts


def case_dir(root, case, data_file, build=0):
    """A folder per case (and per build), the data file hard-linked into it,
    so each keeps its own listings. The first build keeps the folder name of a
    one-build run."""
    folder = os.path.join(root, "case%d" % case.number if build == 0 else "case%d.build%d" % (case.number, build + 1))
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, case.stem + ".DAT")
    if os.path.exists(target):
        os.remove(target)
    os.link(data_file, target)
    return folder


def median(values):
    return statistics.median(values)


# How the repetitions of a timing are summed up (--stat): their median, or
# their fastest, the time least disturbed by other work on a shared machine.
STATISTICS = {"median": statistics.median, "min": min}
typical = statistics.median


def spread(values):
    """(slowest - fastest) / median, in percent: how noisy a median is."""
    return 100.0 * (max(values) - min(values)) / median(values)


def peak_text(peak_mb, with_goal):
    """Peak memory column, 'n/a' when it could not be measured."""
    if peak_mb != peak_mb:
        return "%8s" % "n/a"
    if not with_goal:
        return "%8.1f" % peak_mb
    return "%8.1f <%d %s" % (peak_mb, MEMORY_GOAL_MB, "met" if peak_mb < MEMORY_GOAL_MB else "no")


# ---------------------------------------------------------------------------
# Builds

@dataclass
class Build:
    """One spectrum binary under test: as given, and the copy that is run."""
    label: str
    path: str
    snapshot: str = ""
    knows_threads: bool = True


@dataclass
class Row:
    """One spectrum row (case, scratch setting, thread count): the runs of
    every build (index as in --bin) and the scipy times of the same
    repetitions."""
    case: Case
    mode: str
    threads: object
    runs: list      # runs[build] = [Run, ...], one per repetition
    theirs: list

    def seconds(self, build):
        return typical([r.seconds for r in self.runs[build]])

    def peak(self, build):
        return max(r.peak_mb for r in self.runs[build])

    def switches(self, build):
        return median([r.switches for r in self.runs[build]])


DIFFERENCE_MARK = 0.05     # a ratio between builds further than this from 1 is marked '*'


def tag(index):
    return "[%d]" % (index + 1)


def make_builds(paths, labels):
    """--bin paths (in order; the first is the build under test) and their
    --label names (default: the path as given)."""
    labels = labels or []
    if len(labels) > len(paths):
        sys.exit("compare_scipy.py: %d --label for %d --bin (at most one per --bin)" % (len(labels), len(paths)))
    builds = []
    for k, path in enumerate(paths):
        binary = os.path.abspath(path)
        if not os.access(binary, os.X_OK):
            sys.exit("compare_scipy.py: no spectrum binary at %s (build it or give --bin)" % binary)
        with open(binary, "rb") as f:
            knows = b"SPECTRUM_THREADS" in f.read()
        builds.append(Build(labels[k] if k < len(labels) else path, binary, knows_threads=knows))
    return builds


def listing_files(folder):
    """The listings spectrum wrote in a case folder, by name."""
    return sorted(n for n in os.listdir(folder) if n.upper().endswith(".PRN"))


def same_listings(folder, other):
    """'byte-identical' when both folders hold the same listings with the same
    bytes, else which differ."""
    names = listing_files(folder)
    if names != listing_files(other):
        return "different listings: %s vs %s" % (" ".join(names), " ".join(listing_files(other)))
    differ = []
    for name in names:
        with open(os.path.join(folder, name), "rb") as a, open(os.path.join(other, name), "rb") as b:
            if a.read() != b.read():
                differ.append(name)
    if differ:
        return "DIFFERENT bytes in %s" % " ".join(differ)
    return "byte-identical (%s)" % " ".join(names)


def goal_mark(ratio, goal):
    return "met" if ratio <= goal else "no"


# ---------------------------------------------------------------------------
# Printing

def print_rows_one(rows, records):
    """One build: the table of a one-build run."""
    print("\n%-4s %-22s %-6s %-8s %11s %9s %7s %-11s %8s %-9s %8s %8s %s"
          % ("case", "", "scratch", "threads", "spectrum s", "scipy s", "ratio", "goal", "peak MB", "goal",
             "switches", "/record", "spread % (spectrum/scipy)"))
    for row in rows:
        case, mode, threads = row.case, row.mode, row.threads
        ours = [r.seconds for r in row.runs[0]]
        ratio = typical(ours) / typical(row.theirs)
        goal = case.goal_ratio if mode == "files" else case.goal_none
        goal_text = "<=%.2f %s" % (goal, goal_mark(ratio, goal)) if goal else "-"
        print("%-4d %-22s %-6s %-8s %11.3f %9.3f %7.3f %-11s %s %8d %8.3f   %3.0f/%-3.0f"
              % (case.number, case.title, mode, "unset" if threads is None else threads,
                 typical(ours), typical(row.theirs), ratio, goal_text,
                 peak_text(row.peak(0), True), row.switches(0), row.switches(0) / records, spread(ours),
                 spread(row.theirs)))


def print_rows_side_by_side(rows, builds, records):
    """Several builds: per row, each build's time, its ratio to scipy (with the
    goal met or not), peak and context switches per record, then scipy's time
    and the ratio of the first build to every other one."""
    n = len(builds)
    head = "%-4s %-22s %-6s %-7s %-6s" % ("case", "", "scratch", "threads", "goal")
    for k in range(n):
        head += " | %-7s %9s %6s %6s" % (tag(k) + " s", "/scipy", "peak", "sw/rec")
    head += " | %7s" % "scipy s"
    for k in range(1, n):
        head += " %8s" % ("%s/%s" % (tag(0), tag(k)))
    head += "  spread %% (%s/scipy)" % "/".join(tag(k) for k in range(n))
    print("\n" + head)
    for row in rows:
        case, mode, threads = row.case, row.mode, row.threads
        goal = case.goal_ratio if mode == "files" else case.goal_none
        scipy_s = typical(row.theirs)
        line = "%-4d %-22s %-6s %-7s %-6s" % (case.number, case.title, mode, "unset" if threads is None else threads,
                                             "<=%.2f" % goal if goal else "-")
        for k in range(n):
            seconds = row.seconds(k)
            ratio = seconds / scipy_s
            peak = row.peak(k)
            line += " | %7.3f %5.3f %-3s %6s %6.3f" % (
                seconds, ratio, goal_mark(ratio, goal) if goal else "",
                "n/a" if peak != peak else "%.1f" % peak, row.switches(k) / records)
        line += " | %7.3f" % scipy_s
        for k in range(1, n):
            ratio = row.seconds(0) / row.seconds(k)
            line += " %7.3f%s" % (ratio, "*" if abs(ratio - 1) > DIFFERENCE_MARK else " ")
        line += "  " + "/".join("%.0f" % spread([r.seconds for r in row.runs[k]]) for k in range(n))
        line += "/%.0f" % spread(row.theirs)
        print(line)
    if n > 1:
        marked = sorted({row.case.number for row in rows for k in range(1, n)
                         if abs(row.seconds(0) / row.seconds(k) - 1) > DIFFERENCE_MARK})
        print("peak MB: the largest of the repetitions (goal < %d MB: %s); '*': the builds differ by more than %.0f%%%s"
              % (MEMORY_GOAL_MB,
                 "met by every row" if all(row.peak(k) < MEMORY_GOAL_MB for row in rows for k in range(n))
                 else "NOT met by every row", 100 * DIFFERENCE_MARK,
                 (" (cases %s: re-run one alone with --cases N to tell noise from a change)"
                  % ",".join(str(c) for c in marked)) if marked else ""))


def print_goals(rows, builds, cases, modes, floors, records, points, stat):
    """The default thread count against the best of 1, 2, 4 and 8, and spectrum
    with scratch files against the floor, for every build."""
    n = len(builds)
    print("\ngoals of the default thread count (%s times):" % stat)
    for case in cases:
        for mode in modes:
            for k in range(n):
                by_threads = {row.threads: row.seconds(k) for row in rows if row.case is case and row.mode == mode}
                best = [by_threads[t] for t in BEST_OF if t in by_threads]
                if best and None in by_threads:
                    ratio = by_threads[None] / min(best)
                    print("  case %d %-22s scratch=%-5s %sdefault %.3f s, best of %s %.3f s: %.3f (<=%.2f %s)"
                          % (case.number, case.title, mode, tag(k) + " " if n > 1 else "", by_threads[None],
                             "/".join(str(t) for t in BEST_OF if t in by_threads), min(best), ratio,
                             THREAD_GOAL, goal_mark(ratio, THREAD_GOAL)))
        if case.number in floors:
            default = [row for row in rows if row.case is case and row.mode == "files" and row.threads is None][0]
            text = ("  case %d %-22s floor (one read of the data file, %s bytes written and removed) %.3f s; "
                    % (case.number, case.title, "+".join(str(b) for b in scratch_bytes(case, records, points)),
                       floors[case.number]))
            cells = []
            for k in range(n):
                ratio = default.seconds(k) / floors[case.number]
                cells.append("%sspectrum %.3f s: %.3f (<=%.2f %s)"
                             % (tag(k) + " " if n > 1 else "", default.seconds(k), ratio, FLOOR_GOAL,
                                goal_mark(ratio, FLOOR_GOAL)))
            print(text + "; ".join(cells))


# ---------------------------------------------------------------------------
# Driver

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", action="append", default=None,
                        help="spectrum binary (default: build/bin/spectrum); give it again to time other builds "
                             "beside the first, runs interleaved, with the ratio of the first to each other")
    parser.add_argument("--label", action="append", default=None,
                        help="name of the build of the --bin at the same place, in order (default: its path)")
    parser.add_argument("--reps", type=int, default=None, help="repetitions per timing (default 5, --quick 2)")
    parser.add_argument("--records", type=int, default=None, help="records per data file (default 4096, --quick 256)")
    parser.add_argument("--points", type=int, default=8192,
                        help="values per record: one channel, or both channels together (default 8192)")
    parser.add_argument("--threads", default="1,2,4,8",
                        help="SPECTRUM_THREADS counts to run besides unset (default 1,2,4,8, the counts the "
                             "default is measured against)")
    parser.add_argument("--scratch", default="files,none",
                        help="SPECTRUM_SCRATCH settings to run (default files,none)")
    parser.add_argument("--scaling", action="store_true", help="also time spectrum at 1/4, 1/2 and all records")
    parser.add_argument("--cases", default="1,2,3,4", help="which cases to run (default 1,2,3,4)")
    parser.add_argument("--quick", action="store_true", help="smoke run: 256 records, 2 repetitions")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("--stat", choices=sorted(STATISTICS), default="median",
                        help="how the repetitions of a timing are summed up: median (default) or min, the "
                             "fastest, least disturbed by other work on a shared machine")
    args = parser.parse_args()
    global typical
    typical = STATISTICS[args.stat]

    reps = args.reps or (2 if args.quick else 5)
    records = args.records or (256 if args.quick else 4096)
    thread_counts = [None] + parse_threads(args.threads)
    modes = [m for m in args.scratch.split(",") if m]
    cases = make_cases({int(c) for c in args.cases.split(",")})
    builds = make_builds(args.bin or [os.path.join(TOP, "build", "bin", "spectrum")], args.label)
    n = len(builds)

    print("machine: os.cpu_count() = %d, usable cores (sched_getaffinity) = %d, load average %.2f %.2f %.2f"
          % ((os.cpu_count(), len(os.sched_getaffinity(0))) + os.getloadavg()))
    print("python %s (%s), numpy %s, scipy %s" % (sys.version.split()[0], sys.executable, np.__version__,
                                                  scipy.__version__))
    for k, build in enumerate(builds):
        note = "" if build.knows_threads else \
            "  (binary does not mention SPECTRUM_THREADS: thread rows run the default)"
        if n == 1:
            print("spectrum: %s%s" % (build.path, note))
        else:
            named = build.path if build.label in (build.path, os.path.relpath(build.path)) \
                else "%s: %s" % (build.label, build.path)
            print("spectrum %s %s%s" % (tag(k), named, note))
    if n > 1:
        print("builds interleaved: every repetition runs each build once (the order rotated from one repetition "
              "to the next) and scipy once")
    print("data: %d records x %d int16 values (%.1f MB per file), fs = %g Hz, lowpass %d sections at %g Hz; "
          "%d repetitions, %s" % (records, args.points, records * args.points * 2 / 2**20,
                                      1e6 / INTERVAL_US, SECTIONS, CUTOFF_FRACTION * 1e6 / INTERVAL_US, reps,
                                      args.stat))

    root = tempfile.mkdtemp(prefix="compare_scipy.")
    try:
        # Run copies, so that a rebuild during the run cannot change the figures.
        for k, build in enumerate(builds):
            folder = root if k == 0 else os.path.join(root, "build%d" % (k + 1))
            os.makedirs(folder, exist_ok=True)
            build.snapshot = os.path.join(folder, "spectrum")
            shutil.copy2(build.path, build.snapshot)
        one, two = make_signals(records, args.points)
        data_files = {"B001": os.path.join(root, "B001.DAT"), "C001": os.path.join(root, "C001.DAT")}
        write_data_file(data_files["B001"], 1, one)
        write_data_file(data_files["C001"], 2, two)
        folders = {(c.number, k): case_dir(root, c, data_files[c.stem], k) for c in cases for k in range(n)}

        print("\nsanity (spectrum vs scipy, one untimed run each):")
        for case in cases:
            for k, build in enumerate(builds):
                run_spectrum(build.snapshot, folders[case.number, k], case, None)
            _, result = run_scipy(folders[case.number, 0], case)
            print("  case %d %-22s %s%s" % (case.number, case.title, tag(0) + " " if n > 1 else "",
                                             sanity_line(folders[case.number, 0], case, result)))
            for k in range(1, n):
                print("  case %d %-22s %s listings against %s: %s"
                      % (case.number, case.title, tag(k), tag(0),
                         same_listings(folders[case.number, k], folders[case.number, 0])))

        rows = []
        floors = {}
        for case in cases:
            floor_times = []
            for mode in modes:
                for threads in thread_counts:
                    runs, theirs = [[] for _ in builds], []
                    for rep in range(reps):
                        for k in [(rep + j) % n for j in range(n)]:
                            runs[k].append(run_spectrum(builds[k].snapshot, folders[case.number, k], case,
                                                        threads, mode))
                        theirs.append(run_scipy(folders[case.number, 0], case)[0])
                        if mode == "files" and threads is None:
                            floor_times.append(run_floor(folders[case.number, 0], case, records, args.points))
                    rows.append(Row(case, mode, threads, runs, theirs))
            if floor_times:
                floors[case.number] = typical(floor_times)

        if n == 1:
            print_rows_one(rows, records)
        else:
            print_rows_side_by_side(rows, builds, records)
        print_goals(rows, builds, cases, modes, floors, records, args.points, args.stat)

        if args.scaling:
            print("\nscaling (spectrum, SPECTRUM_THREADS unset, %s of %d):" % (args.stat, reps))
            print("%-4s %-22s %8s %s" % ("case", "", "records", " ".join(
                "%s%11s %11s %8s" % ((tag(k) + " ") if n > 1 else "", "spectrum s", "ms/record", "peak MB")
                for k in range(n))))
            counts = sorted({max(1, records // 4), max(1, records // 2), records})
            for count in counts:
                scaled = os.path.join(root, "scale%d" % count)
                os.makedirs(scaled, exist_ok=True)
                write_data_file(os.path.join(scaled, "B001.DAT"), 1, one[:count])
                write_data_file(os.path.join(scaled, "C001.DAT"), 2, two[:count])
            fits = []
            for case in cases:
                times = [[] for _ in builds]
                for count in counts:
                    runs = [[] for _ in builds]
                    for rep in range(reps):
                        for k in [(rep + j) % n for j in range(n)]:
                            runs[k].append(run_spectrum(builds[k].snapshot, os.path.join(root, "scale%d" % count),
                                                        case, None))
                    cells = []
                    for k in range(n):
                        seconds = typical([r.seconds for r in runs[k]])
                        times[k].append(seconds)
                        cells.append("%s%11.3f %11.3f %s" % ((tag(k) + " ") if n > 1 else "", seconds,
                                                             1000 * seconds / count,
                                                             peak_text(max(r.peak_mb for r in runs[k]), False)))
                    print("%-4d %-22s %8d %s" % (case.number, case.title, count, " ".join(cells)))
                for k in range(n):
                    fits.append((case, k, counts, times[k]))
            if len(counts) > 1:
                print("straight-line fit, time = start + per record x records:")
                for case, k, counts_, times in fits:
                    slope, start = np.polyfit(counts_, times, 1)
                    worst = max(abs(start + slope * c - t) / t for c, t in zip(counts_, times))
                    print("  case %d %-22s %sstart %6.1f ms, %.3f ms/record, largest deviation %.1f%%"
                          % (case.number, case.title, (tag(k) + " ") if n > 1 else "", 1000 * start,
                             1000 * slope, 100 * worst))
        print("\nload average at the end: %.2f %.2f %.2f" % os.getloadavg())
    finally:
        if args.keep:
            print("\nwork folder kept: %s" % root)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
