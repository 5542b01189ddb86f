#!/usr/bin/python3
"""Writes n001.csv, a two-channel recording as an acquisition program would
export it, and N001.DAT, the data file dataimport makes of it.

Sampled at 1 kHz for 8.192 s: a time column t in seconds, the input x (white
Gaussian noise, RMS 1) and the output y = x through a low-pass filter (a
31-tap Hamming-windowed sinc, cut-off 150 Hz, linear phase with a delay of 15
samples), delayed by 5 samples more, plus independent white noise of RMS 0.05.
So the cross spectrum of x and y shows a coherence near 1 below 150 Hz, and
the phase of a delay of 20 ms: a straight line of -7.2 degrees per Hz.

N001.DAT is written here with the values of the CSV cells as they are
printed: two channels of single-precision values, 8 records of 1024 points
per channel, 1000 microseconds, gain codes 0. It is the reference that
`dataimport --time-column t n001.csv N001.DAT` must reproduce byte for byte.

Needs numpy (/usr/bin/python3 on the development machine); the main job only
reads the two files."""
import struct

import numpy as np

RATE, NPTS, NUMREC = 1000, 1024, 8
TAPS, CUTOFF, EXTRA_DELAY, NOISE = 31, 150.0, 5, 0.05

rng = np.random.default_rng(20261220)
frames = NPTS * NUMREC
lead = TAPS + EXTRA_DELAY  # the filter's start-up, cut off below
x_all = rng.standard_normal(frames + lead)
k = np.arange(TAPS) - (TAPS - 1) / 2
taps = 2 * CUTOFF / RATE * np.sinc(2 * CUTOFF / RATE * k) * np.hamming(TAPS)
taps /= taps.sum()
y_all = np.convolve(x_all, taps)[: frames + lead]
y_all = np.concatenate((np.zeros(EXTRA_DELAY), y_all[:-EXTRA_DELAY]))
x = x_all[lead:]
y = y_all[lead:] + NOISE * rng.standard_normal(frames)

rows = ["t,x,y"]
for n in range(frames):
    rows.append("%.3f,%.6f,%.6f" % (n / RATE, x[n], y[n]))
with open("n001.csv", "w") as f:
    f.write("\n".join(rows) + "\n")

# The values as the CSV holds them, each rounded once to single precision.
cells = np.array([[float(v) for v in row.split(",")[1:]] for row in rows[1:]])
values = cells.astype("<f4")  # frame after frame: x, y interleaved
with open("N001.DAT", "wb") as f:
    f.write(struct.pack("<hihi", 2, 2 * NPTS * 4, NUMREC, 1000000 // RATE))
    f.write(struct.pack("<8h", *([0] * 8)))
    f.write(values.tobytes())
