#!/usr/bin/env python3
"""Reference spectra for the specan tests, made with scipy.signal.

The signals are defined by closed formulas and an integer congruential
generator, so that the C++ tests write the same samples:

  u_k = s_k / 2^31 - 0.5,  s_{k+1} = (1103515245 s_k + 12345) mod 2^31
  x[n] = float32(sin(2 pi 50 n / 1000) + 0.5 u_n)          (stream seed 1)
  y[n] = float32(0.8 x[n-3] + 0.3 v_n), x[-1..-3] = 0       (stream seed 2 for v)

4096 samples at 1000 Hz; nperseg 256, hann (periodic), 50 % overlap,
detrend 'constant', density scaling, mean averaging.

Writes specan_reference.txt: a block "psd" (frequency, Pxx of x) and a
block "cross" (frequency, |Pxy|, phase in degrees, coherence, Pxx, Pyy).
"""
import numpy as np
from scipy import signal

N, FS, NPERSEG = 4096, 1000.0, 256


def stream(seed, n):
    s, out = seed, np.empty(n)
    for k in range(n):
        out[k] = s / 2.0**31 - 0.5
        s = (1103515245 * s + 12345) % 2**31
    return out


n = np.arange(N)
x = (np.sin(2 * np.pi * 50 * n / 1000.0) + 0.5 * stream(1, N)).astype(np.float32)
xd = np.concatenate([np.zeros(3, np.float32), x[:-3]])
y = (0.8 * xd.astype(np.float64) + 0.3 * stream(2, N)).astype(np.float32)
x64, y64 = x.astype(np.float64), y.astype(np.float64)

kw = dict(fs=FS, window="hann", nperseg=NPERSEG, noverlap=NPERSEG // 2)
f, pxx = signal.welch(x64, **kw)
_, pyy = signal.welch(y64, **kw)
_, pxy = signal.csd(x64, y64, **kw)
_, coh = signal.coherence(x64, y64, **kw)

with open("specan_reference.txt", "w") as out:
    out.write("psd %d\n" % len(f))
    for row in zip(f, pxx):
        out.write(" ".join("%.12g" % v for v in row) + "\n")
    out.write("cross %d\n" % len(f))
    for row in zip(f, np.abs(pxy), np.degrees(np.angle(pxy)), coh, pxx, pyy):
        out.write(" ".join("%.12g" % v for v in row) + "\n")
