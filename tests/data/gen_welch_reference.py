#!/usr/bin/env python3
"""Reference spectra of the continuous-mode estimator, from scipy.signal.

Run with /usr/bin/python3 in tests/data (needs numpy and scipy); writes
welch_reference.txt, lines tagged by their first word:

  series N FS
      then N lines "x y": a two-channel series of float32 values (printed
      with 9 significant digits, which give the float back), sampled at FS Hz:
      x = white noise + 3 sin(2 pi 0.13 n) + 0.004 n + 2,
      y = 0.8 x(n - 3) + 0.5 white noise - 0.002 n (seeded generator).
  case NAME WINDOW NPERSEG PCT DETREND AVERAGE TYPE SEGMENTS
      one estimate; noverlap = floor(NPERSEG * PCT / 100), DETREND none,
      mean or linear per segment before the window, AVERAGE mean or median.
      TYPE psd1 (welch of x), psd2 (welch of x and of y), amplitude
      (sqrt of welch of x with scaling='spectrum') or cross. Followed by
      NPERSEG / 2 + 1 lines
        bin K F VALUES...
      psd1, amplitude: G (or A); psd2: Gxx Gyy; cross: Gxx Gyy |Gxy| phase
      coherence, where Gxy = conj(csd(x, y)) (channel 1's phase minus channel
      2's), the coherence |Gxy|^2 / (Gxx Gyy) of those estimates (for mean
      it is scipy.signal.coherence).
  chi2 P NU Q
      scipy.stats.chi2.ppf(P, NU)
  norm P Z
      scipy.stats.norm.ppf(P)

The windows: hann and flattop are scipy's periodic ones, rect its boxcar;
parzen and min-side-lobe are the suite's symmetric formulas, R = N - 1,
given to scipy as arrays: 1 - |n - R/2| / (R/2), and
0.355768 - 0.487396 cos(x) + 0.144232 cos(2x) - 0.012604 cos(3x), x = 2 pi n / R.
"""
import numpy as np
import scipy.signal as ss
import scipy.stats as st

FS = 100.0
N_SERIES = 640


def series():
    rng = np.random.default_rng(20270104)
    n = np.arange(N_SERIES + 3)
    x = rng.standard_normal(N_SERIES + 3) + 3.0 * np.sin(2 * np.pi * 0.13 * n) + 0.004 * n + 2.0
    y = 0.8 * x[:-3] + 0.5 * rng.standard_normal(N_SERIES) - 0.002 * np.arange(N_SERIES)
    return x[3:].astype(np.float32), y.astype(np.float32)


def window(name, n):
    r = n - 1.0
    t = np.arange(n, dtype=float)
    if name == 'parzen':
        h = r / 2.0
        return 1.0 - np.abs(t - h) / h
    if name == 'min-side-lobe':
        x = 2.0 * np.pi * t / r
        return 0.355768 - 0.487396 * np.cos(x) + 0.144232 * np.cos(2 * x) - 0.012604 * np.cos(3 * x)
    return ss.get_window({'rect': 'boxcar'}.get(name, name), n, fftbins=True)


DETREND = {'none': False, 'mean': 'constant', 'linear': 'linear'}

CASES = [
    ('hann-50-none-mean-psd1', 'hann', 32, 50, 'none', 'mean', 'psd1'),
    ('hann-75-linear-median-psd1', 'hann', 32, 75, 'linear', 'median', 'psd1'),
    ('hann-50-mean-mean-amplitude', 'hann', 64, 50, 'mean', 'mean', 'amplitude'),
    ('hann-75-none-mean-cross', 'hann', 32, 75, 'none', 'mean', 'cross'),
    ('flattop-0-mean-mean-psd1', 'flattop', 32, 0, 'mean', 'mean', 'psd1'),
    ('flattop-50-linear-mean-cross', 'flattop', 32, 50, 'linear', 'mean', 'cross'),
    ('rect-0-none-median-psd1', 'rect', 32, 0, 'none', 'median', 'psd1'),
    ('rect-75-mean-mean-cross', 'rect', 16, 75, 'mean', 'mean', 'cross'),
    ('parzen-50-mean-median-cross', 'parzen', 32, 50, 'mean', 'median', 'cross'),
    ('min-side-lobe-75-linear-mean-psd2', 'min-side-lobe', 32, 75, 'linear', 'mean', 'psd2'),
    ('min-side-lobe-0-none-median-psd2', 'min-side-lobe', 16, 0, 'none', 'median', 'psd2'),
]


def estimate(x, y, name, nperseg, pct, detrend, average, kind):
    kw = dict(fs=FS, window=window(name, nperseg), nperseg=nperseg, noverlap=nperseg * pct // 100,
              detrend=DETREND[detrend])
    xd, yd = x.astype(float), y.astype(float)
    if kind == 'amplitude':
        _, p = ss.welch(xd, scaling='spectrum', average=average, **kw)
        return [np.sqrt(p)]
    _, gxx = ss.welch(xd, average=average, **kw)
    if kind == 'psd1':
        return [gxx]
    _, gyy = ss.welch(yd, average=average, **kw)
    if kind == 'psd2':
        return [gxx, gyy]
    _, pxy = ss.csd(xd, yd, average=average, **kw)
    gxy = np.conj(pxy)
    with np.errstate(invalid="ignore"):
        coherence = np.abs(gxy) ** 2 / (gxx * gyy)
    if average == 'mean':
        _, reference = ss.coherence(xd, yd, **kw)
        assert np.allclose(coherence, reference, rtol=1e-12, equal_nan=True)
    return [gxx, gyy, np.abs(gxy), np.angle(gxy), coherence]


def main():
    x, y = series()
    lines = ['series %d %.1f' % (N_SERIES, FS)]
    lines += ['%.9g %.9g' % (a, b) for a, b in zip(x, y)]
    for name, win, nperseg, pct, detrend, average, kind in CASES:
        values = estimate(x, y, win, nperseg, pct, detrend, average, kind)
        step = nperseg - nperseg * pct // 100
        segments = (N_SERIES - nperseg) // step + 1
        lines.append('case %s %s %d %d %s %s %s %d' % (name, win, nperseg, pct, detrend, average, kind, segments))
        for k in range(nperseg // 2 + 1):
            f = k * FS / nperseg
            lines.append('bin %d %.6g ' % (k, f) + ' '.join('%.12e' % v[k] for v in values))
    for nu in (0.7, 1.0, 2.0, 3.5, 10.0, 47.3, 200.0, 1500.0):
        for p in (1e-6, 0.005, 0.025, 0.5, 0.975, 0.995):
            lines.append('chi2 %.6g %.6g %.15e' % (p, nu, st.chi2.ppf(p, nu)))
    for p in (1e-9, 0.005, 0.05, 0.5, 0.8, 0.975, 0.995):
        lines.append('norm %.6g %.15e' % (p, st.norm.ppf(p)))
    with open('welch_reference.txt', 'w') as out:
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
