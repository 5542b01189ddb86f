"""Every refusal of an argument, with its exception and specan's text; the
layouts of the arrays the module reads without a copy."""
import sys
import threading

import numpy as np
import pytest

import specsuite

FS = 1000.0
X = np.random.default_rng(7).standard_normal(8192).astype(np.float32)

REFUSALS = [  # call, keyword arguments, exception, text
    ("psd", dict(segment=1000), ValueError, "--segment 1000 must be a power of two from 16 to 1048576, e.g. --segment 4096"),
    ("psd", dict(segment=8), ValueError, "--segment 8 must be a power of two from 16 to 1048576, e.g. --segment 4096"),
    ("psd", dict(segment=16384), ValueError,
     "x: --segment 16384 is longer than the recording of 8192 samples: give a shorter --segment or a coarser --resolution"),
    ("psd", dict(overlap=96), ValueError, "--overlap 96 must be from 0 to 95 percent"),
    ("psd", dict(overlap=-1), ValueError, "--overlap -1 must be from 0 to 95 percent"),
    ("psd", dict(window="hamming"), ValueError,
     "--window 'hamming' must be flattop, hann, hanning, maxdecay, minsidelobe, parzen, rect, tukey or welch"),
    ("psd", dict(detrend="quadratic"), ValueError, "--detrend 'quadratic' must be linear, mean or none"),
    ("psd", dict(average="mode"), ValueError, "--average 'mode' must be max, mean or median"),
    ("psd", dict(tail="cut"), ValueError, "--tail 'cut' must be drop or pad"),
    ("psd", dict(confidence=1.5), ValueError, "--confidence 1.5 must lie between 0 and 1, e.g. --confidence 0.95"),
    ("psd", dict(confidence=0.9, average="median"), ValueError,
     "--confidence needs --average mean: the bounds hold for the mean of the segments only"),
    ("cross", dict(average="max"), ValueError,
     "--type cross takes --average mean or median: the largest values of the segments give no phase"),
    ("psd", dict(filter="lowpass"), ValueError,
     "--filter 'lowpass' must be lowpass:FC[:SECTIONS], highpass:FC[:SECTIONS], bandpass:LO:HI[:SECTIONS] or "
     "bandstop:LO:HI[:SECTIONS]"),
    ("psd", dict(filter="lowpass:600"), ValueError, "--filter lowpass:600: 600 Hz is not below half the rate, 500 Hz"),
    ("psd", dict(filter="bandpass:300:200"), ValueError,
     "--filter bandpass:300:200: the low edge must lie below the high one, e.g. bandpass:50:2000"),
    ("psd", dict(filter="lowpass:100:30"), ValueError,
     "--filter lowpass:100:30: the sections '30' must be a whole number from 1 to 20"),
    ("psd", dict(threads=0), ValueError, "--threads 0 must be 1 or more"),
    ("psd", dict(fs=0.0), ValueError, "--rate must be a number of Hz above zero"),
    ("psd", dict(fs=float("inf")), ValueError, "--rate must be a number of Hz above zero"),
    ("psd", dict(fs="1000"), TypeError, "Could not convert: --rate = '1000'"),
    ("psd", dict(segment=1024.0), TypeError, "Could not convert: --segment = 1024.0"),
    ("psd", dict(segment=True), TypeError, "Could not convert: --segment = True"),
    ("psd", dict(overlap="50"), TypeError, "Could not convert: --overlap = '50'"),
    ("psd", dict(window=None), TypeError, "Could not convert: --window = None"),
    ("psd", dict(filter=100), TypeError, "Could not convert: --filter = 100"),
    ("psd", dict(confidence="high"), TypeError, "Could not convert: --confidence = 'high'"),
    ("psd", dict(threads=2.5), TypeError, "Could not convert: --threads = 2.5"),
    ("psd", dict(x=X.astype(np.int16)), TypeError, "x must hold float32 or float64 samples, not int16"),
    ("psd", dict(x=X.astype(np.complex64)), TypeError, "x must hold float32 or float64 samples, not complex64"),
    ("psd", dict(x=["a", "b"]), TypeError, "x must hold float32 or float64 samples, not <U1"),
    ("psd", dict(x=X.reshape(2, 2, -1)), ValueError, "x must be a 1-D or 2-D array, not 3-D"),
    ("psd", dict(x=X.reshape(2, -1), axis=2), ValueError, "axis 2 is out of range for the 2-D x"),
    ("psd", dict(x=np.zeros(0, np.float32)), ValueError,
     "x: --segment 1024 is longer than the recording of 0 samples: give a shorter --segment or a coarser --resolution"),
    ("psd", dict(x=np.zeros((0, 4096), np.float32)), ValueError,
     "x holds no channel: its 2-D shape has no index off the axis"),
    ("cross", dict(y=X[:4096]), ValueError,
     "--type cross needs two channels of the same length: x holds 8192 samples and y 4096"),
    ("cross", dict(y=np.stack([X, X])), ValueError, "--type cross needs two channels: y must hold one, and it holds 2"),
    ("cross", dict(y=X.astype(np.float64)), TypeError, "x and y must hold samples of the same dtype: float32 and float64"),
    ("cross", dict(y=None), TypeError, "cross needs y: --type cross needs two channels"),
]


@pytest.mark.parametrize("call, kw, error, text", REFUSALS)
def test_refusal(call, kw, error, text):
    args = {"x": X, "fs": FS, **({"y": X} if call == "cross" else {}), **kw}
    with pytest.raises(error) as raised:
        getattr(specsuite, call)(**args)
    assert str(raised.value) == text


NOT_FINITE = [  # array, where, what
    (lambda x: x, 100, "x: the sample at index 100 is not a number"),
    (lambda x: np.stack([x, x]), (1, 5000), "x: the sample at index (1, 5000) is not a number"),
    (lambda x: np.stack([x, x], axis=1), (7, 0), "x: the sample at index (7, 0) is not a number"),
]


@pytest.mark.parametrize("shape, where, text", NOT_FINITE)
def test_a_sample_that_is_not_a_number_is_named(shape, where, text):
    x = shape(X.copy())
    x[where] = np.nan
    with pytest.raises(ValueError) as raised:
        specsuite.psd(x, FS, axis=0 if x.ndim == 2 and x.shape[1] == 2 else -1)
    assert str(raised.value) == text


def test_an_infinite_sample_of_y_is_named():
    y = X.copy()
    y[3] = np.inf
    with pytest.raises(ValueError) as raised:
        specsuite.cross(X, y, FS)
    assert str(raised.value) == "x, y: the sample at index 3 of y is beyond the range of single precision"


def bits(r):
    return r.values.tobytes(), r.random_error.tobytes()


LAYOUTS = [  # name, array of the same samples as X (one channel) or X, 2X (two), axis
    ("strided", lambda: np.repeat(X, 3)[::3], -1),
    ("reversed twice", lambda: X[::-1].copy()[::-1], -1),
    ("big-endian", lambda: X.astype(">f4"), -1),
    ("float64 big-endian", lambda: X.astype(">f8"), -1),
    ("2-D C order along axis 1", lambda: np.stack([X, 2 * X]), 1),
    ("2-D Fortran order along axis 1", lambda: np.asfortranarray(np.stack([X, 2 * X])), 1),
    ("2-D C order along axis 0", lambda: np.stack([X, 2 * X], axis=1), 0),
    ("2-D Fortran order along axis 0", lambda: np.asfortranarray(np.stack([X, 2 * X], axis=1)), 0),
    ("list", lambda: [float(v) for v in X], -1),
]


@pytest.mark.parametrize("name, make, axis", LAYOUTS, ids=[row[0] for row in LAYOUTS])
def test_every_layout_gives_the_bits_of_contiguous_samples(name, make, axis):
    x = make()
    r = specsuite.psd(x, FS, axis=axis)
    contiguous = np.ascontiguousarray(np.stack([X, 2 * X]) if np.ndim(x) == 2 else X,
                                      dtype=np.float64 if "float64" in name or name == "list" else np.float32)
    assert bits(r) == bits(specsuite.psd(contiguous, FS))


def test_channels_go_two_at_a_time_as_specan_picks_them():
    x = np.stack([X, 2 * X, 3 * X])
    r = specsuite.psd(x, FS)
    assert r.psd.shape == (3, 513) and r.mean.shape == (3,)
    assert r.psd[2].tobytes() == specsuite.psd(3 * X, FS).psd.tobytes()
    assert r.psd[:2].tobytes() == specsuite.psd(x[:2], FS).psd.tobytes()


def test_the_input_is_not_kept():
    x = np.stack([X, X], axis=1)
    before = sys.getrefcount(x)
    specsuite.psd(x, FS, axis=0)
    assert sys.getrefcount(x) == before


def test_the_gil_is_released_while_the_engine_runs():
    x = np.random.default_rng(3).standard_normal(1 << 23).astype(np.float32)
    started, done, ticks = threading.Event(), threading.Event(), [0]

    def analyse():
        started.set()
        specsuite.psd(x, FS, segment=16, overlap=95, threads=1)
        done.set()

    worker = threading.Thread(target=analyse)
    worker.start()
    started.wait()
    while not done.is_set():
        ticks[0] += 1
    worker.join()
    assert ticks[0] > 10000  # the main thread ran on while the worker was inside the engine
