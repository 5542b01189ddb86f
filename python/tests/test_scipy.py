"""The estimates against scipy.signal with specan's settings: welch, csd and
coherence, to 1e-4 relative in the bins above 1e-6 of the largest value."""
import numpy as np
import pytest
import scipy.signal as ss

import specsuite

FS = 2000.0
WINDOWS = {"hann": "hann", "rect": "boxcar"}
DETRENDS = {"mean": "constant", "linear": "linear", "none": False}


def close(ours, theirs, by=None):
    """Equal to 1e-4 in the bins where `by` (theirs unless given) is above 1e-6 of its largest."""
    theirs = np.asarray(theirs)
    by = np.abs(theirs if by is None else by)
    big = by > 1e-6 * np.max(by)
    np.testing.assert_allclose(ours[big], theirs[big], rtol=1e-4)


def scipy_settings(segment, overlap, window, detrend):
    return dict(fs=FS, nperseg=segment, noverlap=segment * overlap // 100, window=WINDOWS[window],
                detrend=DETRENDS[detrend])


CASES = [  # segment, overlap, window, detrend, average
    (1024, 50, "hann", "mean", "mean"),
    (256, 0, "rect", "none", "mean"),
    (4096, 75, "hann", "linear", "mean"),
    (512, 33, "hann", "mean", "median"),
    (16, 95, "rect", "linear", "mean"),
]


@pytest.mark.parametrize("segment, overlap, window, detrend, average", CASES)
def test_psd_and_amplitude_are_welchs(noise, segment, overlap, window, detrend, average):
    x = noise[0].astype(np.float64)
    s = scipy_settings(segment, overlap, window, detrend)
    f, density = ss.welch(x, average=average, **s)
    _, power = ss.welch(x, scaling="spectrum", average=average, **s)
    kw = dict(segment=segment, overlap=overlap, window=window, detrend=detrend, average=average)
    r = specsuite.psd(x, FS, **kw)
    np.testing.assert_allclose(r.f, f, rtol=1e-12)
    close(r.psd, density)
    close(specsuite.amplitude(x, FS, **kw).amplitude, np.sqrt(power))


@pytest.mark.parametrize("segment, overlap, window, detrend, average", [c for c in CASES if c[4] == "mean"])
def test_cross_is_csd_and_coherence(noise, segment, overlap, window, detrend, average):
    x, y = (v.astype(np.float64) for v in noise)
    s = scipy_settings(segment, overlap, window, detrend)
    _, pxy = ss.csd(x, y, **s)
    _, coherence = ss.coherence(x, y, **s)
    _, pxx = ss.welch(x, **s)
    r = specsuite.cross(x, y, FS, segment=segment, overlap=overlap, window=window, detrend=detrend)
    close(r.magnitude, np.abs(pxy))
    big = np.abs(pxy) > 1e-3 * np.max(np.abs(pxy))
    # Gxy = X conj(Y) is the conjugate of scipy's conj(X) Y.
    np.testing.assert_allclose(np.angle(np.exp(1j * (r.phase[big] + np.angle(pxy[big])))), 0, atol=1e-4)
    close(r.coherence, coherence, by=pxy)  # a ratio of the rounding of two near-zero bins is no value
    close(r.psd_x, pxx)


def test_the_delay_is_the_phase_slope(noise):
    x, y = noise
    r = specsuite.cross(x, y, FS, segment=1024)
    band = (r.f > 0) & (r.f < 200)
    slope = np.polyfit(r.f[band], r.adjusted_phase[band], 1)[0]
    # y lags x by 5.5 samples (5, and 0.5 of the centred 4-point mean): a positive phase.
    assert slope == pytest.approx(2 * np.pi * 5.5 / FS, rel=0.01)


def test_the_random_error_and_bounds_are_the_chi_square_ones(noise):
    r = specsuite.psd(noise[0], FS, segment=1024, confidence=0.9)
    k = len(r.f) // 2
    nu = r.nu
    np.testing.assert_allclose(r.random_error[k], 1 / np.sqrt(nu / 2), rtol=1e-12)
    from scipy.stats import chi2
    np.testing.assert_allclose(r.lower[k], nu * r.psd[k] / chi2.ppf(0.95, nu), rtol=1e-9)
    np.testing.assert_allclose(r.upper[k], nu * r.psd[k] / chi2.ppf(0.05, nu), rtol=1e-9)
