"""The module's results against specan's on the same samples: bit for bit
against specan's run in this process (its readers, its .npy file), digit for
digit against the table the specan program writes, at any thread count."""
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


@pytest.mark.parametrize("kind", ["psd", "cross"])
def test_any_thread_count_gives_the_same_bits(noise, kind):
    x, y = noise
    results = [(specsuite.cross(x, y, FS, segment=64, threads=t) if kind == "cross"
                else specsuite.psd(x, FS, segment=64, threads=t)) for t in (1, 2, 7, 16)]
    for r in results[1:]:
        for name in r.arrays:
            assert getattr(r, name).tobytes() == getattr(results[0], name).tobytes(), name
    assert results[2].settings["threads"] == 7
