#!/usr/bin/env python3
"""Reference spectrogram rows, from scipy.signal.spectrogram.

Run with /usr/bin/python3 in tests/data (needs numpy and scipy); writes
spectrogram_reference.txt, lines tagged by their first word:

  series N FS
      then N lines "x y": a two-channel series of float32 values (printed
      with 9 significant digits, which give the float back), sampled at FS Hz:
      x = white noise + sin of a chirp from 20 to 400 Hz + 0.003 n - 1,
      y = 0.5 white noise + sin(2 pi 123.4 t) + 4 (seeded generator).
  case NAME WINDOW NPERSEG NOVERLAP DETREND K SCALING CHANNELS ROWS
      one spectrogram: DETREND none, mean or linear per segment before the
      window; K segments per row; SCALING density or spectrum; CHANNELS 1
      (x) or 2 (x and y). Followed by ROWS * CHANNELS lines
        row R C T VALUES...
      row R of channel C (0 or 1), its time T in seconds and its NPERSEG / 2 + 1
      values. For K = 1 these are scipy's t and columns of Sxx (mode 'psd');
      for K > 1 row R is the mean of scipy's columns R K ... R K + K - 1 and T
      the mean of the first and the last of their times (the centre of the
      samples they cover); the columns of an incomplete last group are left out.

The windows: hann and flattop are scipy's periodic ones; hanning is the
suite's symmetric Hanning, (1 - cos(2 pi n / R)) / 2, R = N - 1, given to
scipy as an array.
"""
import numpy as np
import scipy.signal as ss

FS = 1000.0
N_SERIES = 1024


def series():
    rng = np.random.default_rng(20270211)
    n = np.arange(N_SERIES)
    t = n / FS
    duration = N_SERIES / FS
    chirp = 2.0 * np.pi * (20.0 * t + 0.5 * (400.0 - 20.0) / duration * t * t)
    x = rng.standard_normal(N_SERIES) + np.sin(chirp) + 0.003 * n - 1.0
    y = 0.5 * rng.standard_normal(N_SERIES) + np.sin(2.0 * np.pi * 123.4 * t) + 4.0
    return x.astype(np.float32), y.astype(np.float32)


def window(name, n):
    if name == 'hanning':
        r = n - 1.0
        return 0.5 * (1.0 - np.cos(2.0 * np.pi * np.arange(n) / r))
    return ss.get_window(name, n, fftbins=True)


DETREND = {'none': False, 'mean': 'constant', 'linear': 'linear'}

CASES = [
    ('hann-128-64-mean-1', 'hann', 128, 64, 'mean', 1, 'density', 2),
    ('hann-128-96-linear-1', 'hann', 128, 96, 'linear', 1, 'density', 1),
    ('flattop-64-0-none-1', 'flattop', 64, 0, 'none', 1, 'density', 1),
    ('hann-256-192-mean-1-spectrum', 'hann', 256, 192, 'mean', 1, 'spectrum', 1),
    ('hann-128-64-mean-3', 'hann', 128, 64, 'mean', 3, 'density', 2),
    ('hanning-64-16-linear-3', 'hanning', 64, 16, 'linear', 3, 'density', 1),
]


def rows(x, win, nperseg, noverlap, detrend, k, scaling):
    t, s = ss.spectrogram(x.astype(float), fs=FS, window=window(win, nperseg), nperseg=nperseg,
                          noverlap=noverlap, detrend=DETREND[detrend], scaling=scaling, mode='psd')[1:]
    count = s.shape[1] // k
    times = [(t[r * k] + t[r * k + k - 1]) / 2.0 for r in range(count)]
    means = [s[:, r * k:(r + 1) * k].mean(axis=1) for r in range(count)]
    return times, means


def main():
    x, y = series()
    lines = ['series %d %.1f' % (N_SERIES, FS)]
    lines += ['%.9g %.9g' % (a, b) for a, b in zip(x, y)]
    for name, win, nperseg, noverlap, detrend, k, scaling, channels in CASES:
        out = [rows(v, win, nperseg, noverlap, detrend, k, scaling) for v in (x, y)[:channels]]
        count = len(out[0][0])
        lines.append('case %s %s %d %d %s %d %s %d %d' % (name, win, nperseg, noverlap, detrend, k, scaling,
                                                         channels, count))
        for r in range(count):
            for c, (times, means) in enumerate(out):
                lines.append('row %d %d %.15g ' % (r, c, times[r]) + ' '.join('%.8e' % v for v in means[r]))
    with open('spectrogram_reference.txt', 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
