#!/usr/bin/env python3
"""Reference spectra for the specan tests, made with scipy.signal.

Run with /usr/bin/python3 in tests/data (needs numpy and scipy); writes
specan_reference.txt. The signals are defined by closed formulas and an
integer congruential generator, so that the C++ tests write the same samples:

  u_k = s_k / 2^31 - 0.5,  s_{k+1} = (1103515245 s_k + 12345) mod 2^31
  x[n] = float32(sin(2 pi 50 n / 1000) + 0.5 u_n)          (stream seed 1)
  y[n] = float32(0.8 x[n-3] + 0.3 v_n), x[-1..-3] = 0       (stream seed 2 for v)
  z[n] = float32(100 + 0.5 u_n + 0.2 sin(2 pi 0.3 n / 1000)) (stream seed 1)

4096 samples at 1000 Hz. The tests write x as x.npy, x and y as the two
channels of the float WAV xy.wav, z as z.npy.

Every case is the line
  case NAME INPUT TYPE SEGMENT WINDOW OVERLAP DETREND AVERAGE FILTER ROWS
then ROWS lines of one bin each:
  psd:   frequency, Pxx
  cross: frequency, |Pxy|, phase (degrees), coherence, Pxx, Pyy
Pxy = X conj(Y) of specan's convention, channel 1 minus channel 2: the
conjugate of scipy's csd(x, y), that is csd(y, x).

The windows are the formulas of specan's manual over the N points (hann and
flattop periodic, the suite's symmetric in R = N - 1), passed to scipy as
arrays. The filters are the suite's Butterworth designs, evaluated as they
are stored (float32 from double on float32 operands), run with sosfilt in
float64 over the whole series: a lowpass section is A [1, 2, 1] / [1, B, C];
a band-pass section A [1, 0, -2, 0, 1] / [1, B, C, D, E], split into two
second-order sections by tf2sos.

With a table's path as argument, instead reads it with numpy.genfromtxt and
pandas (when installed) and prints its shape.
"""
import sys

import numpy as np
from scipy import signal

N, FS = 4096, 1000.0
f32 = np.float32
PI32 = f32(np.arcsin(f32(1.0)) * 2.0)


def stream(seed, n):
    s, out = seed, np.empty(n)
    for k in range(n):
        out[k] = s / 2.0**31 - 0.5
        s = (1103515245 * s + 12345) % 2**31
    return out


def signals():
    n = np.arange(N)
    u = stream(1, N)
    x = (np.sin(2 * np.pi * 50 * n / 1000.0) + 0.5 * u).astype(np.float32)
    xd = np.concatenate([np.zeros(3, np.float32), x[:-3]])
    y = (0.8 * xd.astype(np.float64) + 0.3 * stream(2, N)).astype(np.float32)
    z = (100.0 + 0.5 * u + 0.2 * np.sin(2 * np.pi * 0.3 * n / 1000.0)).astype(np.float32)
    return {"x": x.astype(np.float64), "y": y.astype(np.float64), "z": z.astype(np.float64)}


def cosine_sum(a, x):
    return sum(((-1) ** i) * c * np.cos(i * x) for i, c in enumerate(a))


def window(name, n):
    k = np.arange(n, dtype=np.float64)
    r = n - 1.0
    if name == "hann":
        return 0.5 - 0.5 * np.cos(2 * np.pi * k / n)
    if name == "flattop":
        return cosine_sum([0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368], 2 * np.pi * k / n)
    if name == "rect":
        return np.ones(n)
    if name == "hanning":
        return (1 - np.cos(2 * np.pi * k / r)) / 2
    if name == "parzen":
        return 1 - np.abs(k - r / 2) / (r / 2)
    if name == "tukey":
        m = int(f32(n) / f32(10.0))
        w = np.ones(n)
        ends = (k < m) | (k >= n - m)
        w[ends] = (1 - np.cos(10 * np.pi * k[ends] / r)) / 2
        return w
    if name == "welch":
        return 1 - ((k - r / 2) / (r / 2)) ** 2
    if name == "minsidelobe":
        return cosine_sum([0.355768, 0.487396, 0.144232, 0.012604], 2 * np.pi * k / r)
    if name == "maxdecay":
        return cosine_sum([0.3125, 0.46875, 0.1875, 0.03125], 2 * np.pi * k / r)
    raise ValueError(name)


def d(v):
    return float(v)


def prewarp(fc, dt):
    return f32(np.tan(d(PI32) * d(f32(fc)) * d(f32(dt))))


def pole_term(ns, k):
    return f32(np.cos((2 * (ns + k) - 1) * d(PI32) / (4 * ns)))


def lowpass_sos(fc, dt, ns):
    om = d(prewarp(fc, dt))
    rows = []
    for k in range(1, ns + 1):
        c = d(pole_term(ns, k))
        g = f32(1.0 - 2.0 * c * om + om * om)
        b = f32(2.0 * (om * om - 1.0) / d(g))
        cc = f32((1.0 + 2.0 * c * om + om * om) / d(g))
        a = f32(om * om / d(g))
        rows.append([d(a), 2 * d(a), d(a), 1.0, d(b), d(cc)])
    return np.array(rows)


def bandpass_sos(flo, fhi, dt, ns):
    om1, om2 = prewarp(flo, dt), prewarp(fhi, dt)
    bw = f32(d(om2) - d(om1))
    p = f32(d(bw) * d(bw) + 2.0 * d(om1) * d(om2))
    q = f32((d(om1) * d(om2)) ** 2)
    rows = []
    for k in range(1, ns + 1):
        c = d(pole_term(ns, k))
        r = f32(-2.0 * c * d(bw))
        s = f32(d(r) * d(om1) * d(om2))
        g = d(f32(1.0 + d(r) + d(p) + d(s) + d(q)))
        rd, sd, pd, qd = d(r), d(s), d(p), d(q)
        b = f32((-4.0 - 2.0 * rd + 2.0 * sd + 4.0 * qd) / g)
        cc = f32((6.0 - 2.0 * pd + 6.0 * qd) / g)
        dd = f32((2.0 * rd - 2.0 * sd + 4.0 * qd - 4.0) / g)
        e = f32((1.0 - rd + pd - sd + qd) / g)
        a = d(f32(d(bw) * d(bw) / g))
        rows.extend(signal.tf2sos([a, 0.0, -2.0 * a, 0.0, a], [1.0, d(b), d(cc), d(dd), d(e)]))
    return np.array(rows)


def filtered(x, description):
    if description == "none":
        return x
    parts = description.split(":")
    dt = 1.0 / FS
    if parts[0] == "lowpass":
        return signal.sosfilt(lowpass_sos(float(parts[1]), dt, int(parts[2])), x)
    return signal.sosfilt(bandpass_sos(float(parts[1]), float(parts[2]), dt, int(parts[3])), x)


# name, input, type, segment, window, overlap, detrend, average, filter
CASES = [(w, "x.npy", "psd", 256, w, 50, "mean", "mean", "none")
         for w in ("hann", "hanning", "parzen", "tukey", "welch", "minsidelobe", "maxdecay", "flattop", "rect")]
CASES += [
    ("overlap0", "x.npy", "psd", 256, "hann", 0, "mean", "mean", "none"),
    ("overlap75", "x.npy", "psd", 256, "hann", 75, "mean", "mean", "none"),
    ("detrend_none", "x.npy", "psd", 256, "hann", 50, "none", "mean", "none"),
    ("detrend_linear", "x.npy", "psd", 256, "flattop", 75, "linear", "mean", "none"),
    ("median", "x.npy", "psd", 256, "hann", 50, "mean", "median", "none"),
    ("median_rect0", "x.npy", "psd", 128, "rect", 0, "linear", "median", "none"),
    ("lowpass", "x.npy", "psd", 256, "hann", 50, "mean", "mean", "lowpass:200:4"),
    ("bandpass", "x.npy", "psd", 256, "hann", 75, "linear", "mean", "bandpass:30:150:4"),
    ("cross", "xy.wav", "cross", 256, "hann", 50, "mean", "mean", "none"),
    ("cross_rect0", "xy.wav", "cross", 256, "rect", 0, "none", "mean", "none"),
    ("cross_parzen75", "xy.wav", "cross", 256, "parzen", 75, "linear", "mean", "none"),
    ("cross_median", "xy.wav", "cross", 256, "hann", 50, "mean", "median", "none"),
    ("cross_bandpass", "xy.wav", "cross", 256, "minsidelobe", 50, "mean", "mean", "bandpass:30:150:4"),
    ("cross_lowpass_median", "xy.wav", "cross", 128, "tukey", 75, "linear", "median", "lowpass:120:4"),
    # Mean removal with overlap on a large offset: the low-frequency floor.
    ("offset50", "z.npy", "psd", 512, "hann", 50, "mean", "mean", "none"),
    ("offset75", "z.npy", "psd", 512, "hann", 75, "mean", "mean", "none"),
]

DETRENDS = {"none": False, "mean": "constant", "linear": "linear"}


def estimate(case, sig):
    name, inp, kind, seg, win, overlap, detrend, average, filt = case
    kw = dict(fs=FS, window=window(win, seg), nperseg=seg, noverlap=seg * overlap // 100,
              detrend=DETRENDS[detrend], average=average)
    first = {"x.npy": "x", "xy.wav": "x", "z.npy": "z"}[inp]
    a = filtered(sig[first], filt)
    f, pxx = signal.welch(a, **kw)
    if kind == "psd":
        return [f, pxx]
    b = filtered(sig["y"], filt)
    _, pyy = signal.welch(b, **kw)
    _, pxy = signal.csd(a, b, **kw)
    gxy = np.conj(pxy)
    coherence = np.abs(gxy) ** 2 / (pxx * pyy)
    if average == "mean":
        _, scipy_coherence = signal.coherence(a, b, **{k: v for k, v in kw.items() if k != "average"})
        assert np.allclose(coherence, scipy_coherence, rtol=1e-12)
    return [f, np.abs(gxy), np.degrees(np.angle(gxy)), coherence, pxx, pyy]


def check_csv(path):
    with open(path) as t:
        first = t.readline()
    skip = int(first.split(": ")[1].split()[0]) if ": " in first else 0
    table = np.genfromtxt(path, delimiter=",", names=True, skip_header=skip)
    print("numpy.genfromtxt:", len(table), "rows,", table.dtype.names)
    try:
        import pandas
    except ImportError:
        print("pandas: not installed")
        return
    frame = pandas.read_csv(path, comment="#")
    print("pandas.read_csv:", frame.shape, list(frame.columns))
    assert np.allclose(frame.to_numpy(), np.array(table.tolist()))


def main():
    if len(sys.argv) > 1:
        for path in sys.argv[1:]:
            check_csv(path)
        return
    sig = signals()
    with open("specan_reference.txt", "w") as out:
        for case in CASES:
            columns = estimate(case, sig)
            out.write("case %s %s %s %d %s %d %s %s %s %d\n" % (case + (len(columns[0]),)))
            for row in zip(*columns):
                out.write(" ".join("%.12g" % v for v in row) + "\n")


if __name__ == "__main__":
    main()
