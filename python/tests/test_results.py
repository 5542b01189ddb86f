"""The result objects, the docstrings help() shows, and a loop of calls that
leaves the process as large as it was."""
import gc
import os
import pydoc

import numpy as np
import pytest

import specsuite

FS = 1000.0
X = np.random.default_rng(11).standard_normal(4096).astype(np.float32)


def test_to_dict_holds_every_array_figure_and_setting():
    r = specsuite.cross(X, np.roll(X, 3), FS, segment=256, confidence=0.9)
    d = r.to_dict()
    for name in r.arrays:
        assert d[name] is getattr(r, name) and d[name].shape == r.f.shape
    assert {"lower", "upper", "phase_lower", "coherence_upper", "psd_y_lower"} <= set(r.arrays)
    assert d["nu"] == r.nu and d["segments"] == 31 and d["df"] == FS / 256
    assert d["settings"] == {"fs": FS, "type": "cross", "segment": 256, "overlap": 50, "step": 128,
                             "window": "hann", "detrend": "mean", "filter": None, "tail": "drop",
                             "average": "mean", "confidence": 0.9, "threads": r.settings["threads"]}


def test_median_has_no_random_errors():
    r = specsuite.psd(X, FS, segment=256, average="median")
    assert r.random_error is None and r.lower is None and "random_error" not in r.arrays


def test_to_pandas():
    pandas = pytest.importorskip("pandas")
    frame = specsuite.psd(np.stack([X, X]), FS, segment=256).to_pandas()
    assert isinstance(frame, pandas.DataFrame) and frame.index.name == "frequency_hz"
    assert list(frame.columns)[:2] == ["ch1_psd", "ch2_psd"] and frame.attrs["segments"] == 31


@pytest.mark.parametrize("function, words", [
    (specsuite.psd, ["Parameters", "segment : int, default 1024", "Returns", "Raises", "ValueError"]),
    (specsuite.amplitude, ["window : str, default \"hann\"", "a / sqrt(2)"]),
    (specsuite.cross, ["X conj(Y)", "coherence", "confidence : float or None"]),
    (specsuite.read_dat, ["samples : {\"counts\", \"values\"}"]),
    (specsuite.read_listing, ["error listing"]),
    (specsuite.read_table, ["Table"]),
    (specsuite.Spectrum, ["nu : float", "to_pandas"]),
])
def test_help_shows_the_docstrings(function, words):
    text = pydoc.render_doc(function, renderer=pydoc.plaintext)
    for word in words:
        assert word in text


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_ten_thousand_calls_do_not_grow_the_process():
    """On one thread: with several, glibc's arenas of oneTBB's workers keep
    freed blocks for later calls, a plateau of a few tens of MB, no leak."""
    y = np.roll(X, 1)

    def calls(n):
        for _ in range(n):
            specsuite.psd(X, FS, segment=256, confidence=0.9, threads=1)
            specsuite.cross(X, y, FS, segment=256, threads=1)
            try:
                specsuite.psd(X, FS, segment=100)
            except ValueError:
                pass

    calls(500)
    gc.collect()
    before = resident_bytes()
    calls(10000)
    gc.collect()
    assert resident_bytes() - before < 1 << 20
