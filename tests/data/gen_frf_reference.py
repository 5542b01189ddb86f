#!/usr/bin/env python3
"""Reference data of the frequency-response estimator: a two-degree-of-
freedom mass-spring-damper driven by white noise, its sampled input and
responses, its exact frequency responses and scipy.signal's spectra of the
samples.

Run with /usr/bin/python3 in tests/data (needs numpy and scipy); writes
frf_reference.txt, lines tagged by their first word:

  system FS M1 M2 K1 K2 C1 C2 NOISE
      the chain ground -k1,c1- m1 -k2,c2- m2, the force f on m1, sampled at
      FS Hz; NOISE the standard deviation of the white measurement noise
      added to each response.
  resonance F
      an undamped natural frequency (Hz) of the chain.
  series N
      then N lines "f y1 y2": float32 values with 9 significant digits (which
      give the float back): the force, white and seeded, and the noisy
      displacements of m1 and m2.
  case NPERSEG NOVERLAP SEGMENTS
      the segmentation the spectra below use (periodic Hann, no detrending),
      followed by NPERSEG / 2 + 1 lines
        bin K F |R1| arg R1 |R2| arg R2 Gxx Gyy1 ReGxy1 ImGxy1 Gyy2 ReGxy2 ImGxy2
      |Rj| and arg Rj the exact response of the system simulated (the
      displacement of mj over the force) at bin K; the rest scipy.signal's
      welch and csd of the float32 samples, Gxy = csd(f, y), conj(F) Y.
  chi2 P NU Q
      scipy.stats.chi2.ppf(P, NU), for the bounds of the densities.
  norm P Z
      scipy.stats.norm.ppf(P), for the bounds of |H| and the phase.

The simulation. The continuous responses are Rj(s) = Nj(s) / D(s) from
(K + s C + s^2 M)^-1: N1 = m2 s^2 + c2 s + k2, N2 = c2 s + k2,
D = (m1 s^2 + (c1 + c2) s + k1 + k2)(m2 s^2 + c2 s + k2) - (c2 s + k2)^2.
They are discretised by the bilinear transform (scipy.signal.bilinear) and
run over the force with scipy.signal.lfilter in double. The discrete
system's response at frequency f is Rj(s) at s = i 2 FS tan(pi f / FS),
which the script evaluates in closed form from the matrices (and checks
against scipy.signal.freqz of the discrete filter).
"""
import numpy as np
import scipy.signal as ss
import scipy.stats as st

FS = 100.0
M1, M2 = 1.0, 0.5
K1, K2 = 12000.0, 8000.0
C1, C2 = 24.0, 16.0
NOISE = 4.0e-5
N_SERIES = 16384
NPERSEG, NOVERLAP = 512, 256


def polynomials():
    p1 = np.array([M1, C1 + C2, K1 + K2])
    p2 = np.array([M2, C2, K2])
    q = np.array([C2, K2])
    d = np.polysub(np.polymul(p1, p2), np.polymul(q, q))
    return [p2, q], d


def exact(f):
    """Rj of the bilinear system at the frequencies f, from the matrices."""
    out = []
    for fk in np.atleast_1d(f):
        sk = 2j * FS * np.tan(np.pi * fk / FS)
        Z = np.array([[K1 + K2 + sk * (C1 + C2) + sk * sk * M1, -K2 - sk * C2],
                      [-K2 - sk * C2, K2 + sk * C2 + sk * sk * M2]])
        out.append(np.linalg.solve(Z, np.array([1.0, 0.0])))
    return np.array(out)  # rows: f, columns: R1, R2


def resonances():
    M = np.diag([M1, M2])
    K = np.array([[K1 + K2, -K2], [-K2, K2]])
    w2 = np.sort(np.linalg.eigvals(np.linalg.solve(M, K)).real)
    return np.sqrt(w2) / (2 * np.pi)


def simulate():
    rng = np.random.default_rng(20270301)
    f = rng.standard_normal(N_SERIES).astype(np.float32)
    nums, den = polynomials()
    ys = []
    for num in nums:
        b, a = ss.bilinear(num, den, FS)
        y = ss.lfilter(b, a, f.astype(np.float64))
        y = y + NOISE * rng.standard_normal(N_SERIES)
        ys.append(y.astype(np.float32))
        w, h = ss.freqz(b, a, worN=np.linspace(0.0, np.pi, 257))
        assert np.allclose(h, exact(w * FS / (2 * np.pi))[:, len(ys) - 1], rtol=1e-7, atol=1e-12)
    return f, ys


def main():
    f, (y1, y2) = simulate()
    x = f.astype(np.float64)
    opts = dict(fs=FS, window="hann", nperseg=NPERSEG, noverlap=NOVERLAP, detrend=False)
    freq, gxx = ss.welch(x, **opts)
    cols = [gxx]
    for y in (y1, y2):
        yd = y.astype(np.float64)
        _, gyy = ss.welch(yd, **opts)
        _, gxy = ss.csd(x, yd, **opts)
        cols += [gyy, gxy.real, gxy.imag]
    h = exact(freq)
    segments = (N_SERIES - NPERSEG) // (NPERSEG - NOVERLAP) + 1
    with open("frf_reference.txt", "w") as out:
        out.write("system %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n" % (FS, M1, M2, K1, K2, C1, C2, NOISE))
        for r in resonances():
            out.write("resonance %.12g\n" % r)
        out.write("series %d\n" % N_SERIES)
        for i in range(N_SERIES):
            out.write("%.9g %.9g %.9g\n" % (f[i], y1[i], y2[i]))
        out.write("case %d %d %d\n" % (NPERSEG, NOVERLAP, segments))
        for k in range(len(freq)):
            values = [abs(h[k, 0]), np.angle(h[k, 0]), abs(h[k, 1]), np.angle(h[k, 1])] + [c[k] for c in cols]
            out.write("bin %d %.9g %s\n" % (k, freq[k], " ".join("%.12g" % v for v in values)))
        for nu in (5, 10):
            for p in (0.025, 0.975):
                out.write("chi2 %g %g %.15g\n" % (p, nu, st.chi2.ppf(p, nu)))
        out.write("norm 0.975 %.15g\n" % st.norm.ppf(0.975))


if __name__ == "__main__":
    main()
