"""The module's results against specan's on the same samples: bit for bit
against specan's run in this process (its readers, its .npy file) and the
spectrogram's .npy files, digit for digit against the tables the specan
program writes, at any thread count."""
import numpy as np
import pytest

import specsuite
from specsuite import _core

from conftest import run

FS = 1000.0
DEGREES = 180 / np.pi

SETTINGS = [  # keyword arguments of the call, dtype, channels
    (dict(), np.float32, 1),
    (dict(segment=256, overlap=0, window="flattop", detrend="linear"), np.float64, 1),
    (dict(segment=2048, overlap=75, filter="bandpass:20:300", confidence=0.95), np.float32, 1),
    (dict(segment=512, average="median", tail="pad", window="parzen"), np.float32, 2),
    (dict(segment=128, average="max", filter="lowpass:100:2", detrend="none"), np.float64, 2),
]
FRF_SETTINGS = [  # keyword arguments of the call, dtype, responses
    (dict(), np.float32, 1),
    (dict(segment=256, confidence=0.9, window="tukey", filter="highpass:5"), np.float64, 2),
    (dict(segment=512, overlap=75, detrend="linear", tail="pad"), np.float32, 3),
]
SPECTROGRAM_SETTINGS = [  # keyword arguments of the call, dtype
    (dict(), np.float32),
    (dict(segment=256, overlap=75, group=3, scaling="spectrum", window="flattop"), np.float64),
    (dict(segment=128, tail="pad", detrend="linear", filter="lowpass:100:2", group=2), np.float32),
]
CROSS_SETTINGS = [
    (dict(), np.float32),
    (dict(segment=256, confidence=0.9, window="tukey", filter="highpass:5"), np.float64),
    (dict(segment=1024, overlap=60, average="median"), np.float32),
]


def arguments(kw, kind):
    args = ["--type", kind, "--rate", FS]
    for name, value in kw.items():
        args += [f"--{name}", value]
    return [str(a) for a in args]


def table_columns(r, kind):
    """The module's result as specan's table names its columns (unit "unit"), phases in degrees."""
    def auto(name, values, error, lower, upper, unit="unit2_per_hz"):
        cols = {f"{name}_{unit}": values}
        if error is not None:
            cols[f"{name}_random_error"] = error
        if lower is not None:
            cols[f"{name}_lower_{unit}"], cols[f"{name}_upper_{unit}"] = lower, upper
        return cols

    cols = {"frequency_hz": r.f}
    if kind == "cross":
        cols.update({"cross_magnitude_unit2_per_hz": r.magnitude, "phase_deg": r.phase * DEGREES,
                     "adjusted_phase_deg": r.adjusted_phase * DEGREES, "coherence": r.coherence})
        if r.random_error is not None:
            cols.update({"magnitude_random_error": r.random_error,
                         "phase_random_error_deg": r.phase_random_error * DEGREES,
                         "coherence_random_error": r.coherence_random_error})
        if r.lower is not None:
            cols.update({"cross_magnitude_lower_unit2_per_hz": r.lower, "cross_magnitude_upper_unit2_per_hz": r.upper,
                         "phase_lower_deg": r.phase_lower * DEGREES, "phase_upper_deg": r.phase_upper * DEGREES,
                         "coherence_lower": r.coherence_lower, "coherence_upper": r.coherence_upper})
        for a in "xy":
            cols.update(auto(f"psd_{a}", *(getattr(r, f"psd_{a}{s}") for s in ("", "_random_error", "_lower",
                                                                              "_upper"))))
        return cols
    unit = "unit_rms" if kind == "amplitude" else "unit2_per_hz"
    values, parts = r.values, (r.random_error, r.lower, r.upper)
    if values.ndim == 1:
        return {**cols, **auto(kind, values, *parts, unit=unit)}
    for c in range(values.shape[0]):
        cols.update(auto(f"ch{c + 1}_{kind}", values[c], *(p[c] if p is not None else None for p in parts),
                         unit=unit))
    return cols


def as_written(values):
    return np.array([float("%.9g" % v) for v in values])


def check_same(kind, kw, samples, path, tmp_path):
    r = (specsuite.cross(samples[0], samples[1], FS, **kw) if kind == "cross"
         else getattr(specsuite, kind)(samples if samples.shape[0] > 1 else samples[0], FS, **kw))
    # specan in this process: the same estimate, bit for bit.
    own = _core.run_specan(arguments(kw, kind) + ["-o", str(tmp_path / "own.csv"), str(path)])
    if kind == "cross":
        for ours, theirs in [(r.magnitude, own["magnitude"]), (r.adjusted_phase, own["adjusted_phase"]),
                             (r.coherence, own["coherence"]), (r.psd_y, own["spectrum"][1])]:
            assert ours.tobytes() == theirs.tobytes()
    else:
        assert np.stack(own["spectrum"]).tobytes() == np.atleast_2d(r.values).tobytes()
    assert r.nu == own["nu"] and r.segments == own["segments"]
    # The specan program: its table's every number is the module's, as written.
    table = tmp_path / "table.csv"
    run("specan", *arguments(kw, kind), "-o", table, path)
    written = specsuite.read_table(table)
    expected = table_columns(r, kind)
    assert list(written.columns) == list(expected)
    for name, values in expected.items():
        np.testing.assert_array_equal(written[name], as_written(values), err_msg=name)
    assert float(written.settings["nu"]) == float("%.9g" % r.nu)
    return r


@pytest.mark.parametrize("kind", ["psd", "amplitude"])
@pytest.mark.parametrize("kw, dtype, channels", SETTINGS)
def test_auto_spectra_are_specans(noise, tmp_path, kind, kw, dtype, channels):
    samples = np.stack(noise[:channels]).astype(dtype)
    path = tmp_path / "samples.npy"
    np.save(path, samples.T)  # frames by channels, as specan reads a .npy
    check_same(kind, kw, samples, path, tmp_path)


@pytest.mark.parametrize("kw, dtype", CROSS_SETTINGS)
def test_cross_spectra_are_specans(noise, tmp_path, kw, dtype):
    samples = np.stack(noise).astype(dtype)
    path = tmp_path / "pair.npy"
    np.save(path, samples.T)
    check_same("cross", kw, samples, path, tmp_path)


def responses_of(noise, count):
    """The response of the fixture, and more of it scaled and shifted."""
    x, y = noise
    return np.stack([y] + [np.roll(y, 3 * k) * (k + 1) for k in range(1, count)])


def frf_columns(r, responses):
    """The module's frf result as specan's table names its columns (unit "unit"), phases in degrees."""
    d = "_unit2_per_hz"
    cols = {"frequency_hz": r.f, "gxx" + d: r.gxx, "gxx_random_error": r.gxx_random_error}
    if r.gxx_lower is not None:
        cols.update({"gxx_lower" + d: r.gxx_lower, "gxx_upper" + d: r.gxx_upper})
    names = [("h1_magnitude", "h1", 1), ("h1_phase_deg", "phase", DEGREES),
             ("h1_adjusted_phase_deg", "adjusted_phase", DEGREES), ("h2_magnitude", "h2", 1),
             ("h2_phase_deg", "phase", DEGREES), ("coherence", "coherence", 1), ("gyy" + d, "gyy", 1),
             ("gxy_magnitude" + d, "gxy_magnitude", 1), ("h_random_error", "random_error", 1),
             ("phase_random_error_deg", "phase_random_error", DEGREES),
             ("coherence_random_error", "coherence_random_error", 1), ("gyy_random_error", "gyy_random_error", 1),
             ("gxy_magnitude_random_error", "gxy_magnitude_random_error", 1)]
    if r.lower is not None:
        names += [("h1_lower", "lower", 1), ("h1_upper", "upper", 1), ("h2_lower", "h2_lower", 1),
                  ("h2_upper", "h2_upper", 1), ("phase_lower_deg", "phase_lower", DEGREES),
                  ("phase_upper_deg", "phase_upper", DEGREES), ("coherence_lower", "coherence_lower", 1),
                  ("coherence_upper", "coherence_upper", 1), ("gyy_lower" + d, "gyy_lower", 1),
                  ("gyy_upper" + d, "gyy_upper", 1), ("gxy_magnitude_lower" + d, "gxy_magnitude_lower", 1),
                  ("gxy_magnitude_upper" + d, "gxy_magnitude_upper", 1)]
    for k in range(responses):
        prefix = f"r{k + 1}_" if responses > 1 else ""
        for column, name, factor in names:
            values = getattr(r, name)
            cols[prefix + column] = (values[k] if values.ndim == 2 else values) * factor
    return cols


# The per-bin arrays of each response, and the names specan's run in this process gives them.
RESPONSE_ARRAYS = [(name, key) for name, key in specsuite.FrequencyResponse._RESPONSE
                   if name not in ("lower", "upper") and not name.endswith(("_lower", "_upper"))]


@pytest.mark.parametrize("kw, dtype, responses", FRF_SETTINGS)
def test_frequency_responses_are_specans(noise, tmp_path, kw, dtype, responses):
    x = noise[0].astype(dtype)
    y = responses_of(noise, responses).astype(dtype)
    path = tmp_path / "frf.npy"
    np.save(path, np.vstack([x, y]).T)
    r = specsuite.frf(x, y if responses > 1 else y[0], FS, **kw)
    channels = ["--ref", "1", "--channels", ",".join(str(c + 2) for c in range(responses))]
    own = _core.run_specan(arguments(kw, "frf") + channels + ["-o", str(tmp_path / "own.csv"), str(path)])
    assert r.gxx.tobytes() == own["gxx"].tobytes() and r.nu == own["nu"] and r.segments == own["segments"]
    for name, key in RESPONSE_ARRAYS:
        ours = np.atleast_2d(getattr(r, name))
        theirs = np.stack([one[key] for one in own["responses"]])
        assert ours.tobytes() == theirs.tobytes(), name
    table = tmp_path / "table.csv"
    run("specan", *arguments(kw, "frf"), *channels, "-o", table, path)
    written = specsuite.read_table(table)
    expected = frf_columns(r, responses)
    assert list(written.columns) == list(expected)
    for name, values in expected.items():
        np.testing.assert_array_equal(written[name], as_written(values), err_msg=name)
    assert float(written.settings["nu"]) == float("%.9g" % r.nu)



def read_spectrogram_table(path):
    with open(path) as file:
        lines = [line for line in file if not line.startswith("#")]
    header = lines[0].rstrip("\n").split(",")
    rows = np.array([[float(v) for v in line.split(",")] for line in lines[1:]])
    return np.array([float(v) for v in header[1:]]), rows[:, 0], rows[:, 1:]


@pytest.mark.parametrize("kw, dtype", SPECTROGRAM_SETTINGS)
def test_spectrograms_are_specans(noise, tmp_path, kw, dtype):
    x = noise[0].astype(dtype)
    path = tmp_path / "series.npy"
    np.save(path, x)
    r = specsuite.spectrogram(x, FS, **kw)
    # specan's .npy files: the rows rounded to float32, the times and frequencies as they are.
    run("specan", *arguments(kw, "spectrogram"), "--output-format", "npy", "-o", tmp_path / "sg.npy", path)
    assert np.load(tmp_path / "sg.npy").tobytes() == r.values.astype(np.float32).tobytes()
    assert np.load(tmp_path / "sg_times.npy").tobytes() == r.t.tobytes()
    assert np.load(tmp_path / "sg_frequencies.npy").tobytes() == r.f.tobytes()
    # specan's table: every number as written.
    run("specan", *arguments(kw, "spectrogram"), "-o", tmp_path / "sg.csv", path)
    f, t, values = read_spectrogram_table(tmp_path / "sg.csv")
    np.testing.assert_array_equal(f, as_written(r.f))
    np.testing.assert_array_equal(t, as_written(r.t))
    np.testing.assert_array_equal(values, as_written(r.values.ravel()).reshape(r.values.shape))
    assert r.values.shape == (len(r.t), len(r.f)) and r.left_out == r.segments % kw.get("group", 1)


def test_a_2d_spectrogram_is_each_channels():
    x = np.stack([np.arange(8192, dtype=np.float32) % 7, np.arange(8192, dtype=np.float32) % 5])
    r = specsuite.spectrogram(x, FS, segment=256, group=2)
    assert r.values.shape[0] == 2
    for c in range(2):
        assert r.values[c].tobytes() == specsuite.spectrogram(x[c], FS, segment=256, group=2).values.tobytes()


def thread_results(kind, x, y, threads):
    if kind == "cross":
        return specsuite.cross(x, y, FS, segment=64, threads=threads)
    if kind == "frf":
        return specsuite.frf(x, np.stack([y, x + y]), FS, segment=64, confidence=0.9, threads=threads)
    if kind == "spectrogram":
        return specsuite.spectrogram(x, FS, segment=64, group=3, threads=threads)
    return specsuite.psd(x, FS, segment=64, threads=threads)


@pytest.mark.parametrize("kind", ["psd", "cross", "frf", "spectrogram"])
def test_any_thread_count_gives_the_same_bits(noise, kind):
    x, y = noise
    results = [thread_results(kind, x, y, t) for t in (1, 2, 7, 16)]
    for r in results[1:]:
        for name in (["t", "values"] if kind == "spectrogram" else r.arrays):
            assert getattr(r, name).tobytes() == getattr(results[0], name).tobytes(), name
    assert results[2].settings["threads"] == 7
