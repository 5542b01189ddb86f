"""The readers on the bundled examples: a data file, listings that spectrum
writes in the test, and a table of specan."""
import shutil

import numpy as np
import pytest

import specsuite
from specsuite import _core

from conftest import ROOT, run

EXAMPLES = ROOT / "examples"


def test_a_data_file_of_counts_reads_as_specan_reads_it(tmp_path):
    d = specsuite.read_dat(EXAMPLES / "A001.DAT", samples="counts")
    raw = (EXAMPLES / "A001.DAT").read_bytes()
    interval = int.from_bytes(raw[8:12], "little", signed=True)
    gains = list(np.frombuffer(raw[12:28], "<i2"))
    counts = np.frombuffer(raw[28:], "<i2")
    assert d.interval_us == interval and d.rate == 1e6 / interval and d.gains == gains
    assert d.samples.dtype == np.float32 and d.samples.shape == counts.shape
    volts = np.float32(0.0048828125 / 2 ** gains[0])
    np.testing.assert_array_equal(d.samples, counts.astype(np.float32) * volts)
    own = _core.run_specan(["--samples", "counts", "--segment", "256", "-o", str(tmp_path / "a.csv"),
                            str(EXAMPLES / "A001.DAT")])
    assert specsuite.psd(d.samples, d.rate, segment=256).psd.tobytes() == own["spectrum"][0].tobytes()


@pytest.mark.parametrize("path, samples, text", [
    ("A001.DAT", "volts", "--samples 'volts' must be counts or values"),
    ("n001.csv", "counts", "n001.csv: the header gives 11380 channels; a data file holds one or two"),
])
def test_a_data_file_refusal(path, samples, text):
    with pytest.raises(ValueError) as raised:
        specsuite.read_dat(EXAMPLES / path, samples=samples)
    assert str(raised.value).endswith(text)


def test_a_missing_file_is_not_found(tmp_path):
    for read in (specsuite.read_dat, specsuite.read_listing, specsuite.read_table):
        with pytest.raises(FileNotFoundError):
            read(tmp_path / "none.dat")


@pytest.fixture(scope="module")
def listings(tmp_path_factory):
    """spectrum's power listing of A001.DAT and the cross and error listings of N001.DAT, as examples/run.sh makes them."""
    work = tmp_path_factory.mktemp("listings")
    shutil.copy(EXAMPLES / "A001.DAT", work)
    with open(EXAMPLES / "A001.ans") as answers:
        run("spectrum", "A001", cwd=work, stdin=answers)
    run("dataimport", "--time-column", "t", EXAMPLES / "n001.csv", "N001.DAT", cwd=work)
    with open(EXAMPLES / "N001.ans") as answers:
        run("spectrum", "N001", cwd=work, stdin=answers)
    return work


def test_the_power_listing(listings):
    text = (listings / "A001P.PRN").read_text().splitlines()
    l = specsuite.read_listing(listings / "A001P.PRN")
    assert l.kind == "power spectrum listing" and l.channels == 1
    assert l.head["mean"] == float(text[0].split()[0]) and l.head["rms"] == float(text[0].split()[1])
    f = l["frequency_hz"]
    assert len(f) == len(text) - 2
    np.testing.assert_allclose(f, f[0] * np.arange(1, len(f) + 1), rtol=1e-4)
    np.testing.assert_allclose(l["log10_frequency"], np.log10(f), atol=1e-4)
    density = l["psd_unit2_per_hz"]
    np.testing.assert_allclose(l["log10_psd"], np.log10(density), atol=2e-3)


def test_the_cross_and_error_listings(listings):
    c = specsuite.read_listing(listings / "N001C.PRN")
    e = specsuite.read_listing(listings / "N001E.PRN")
    assert c.kind == "cross spectrum listing" and c.coherence
    assert e.kind == "error listing"
    assert len(c["frequency_hz"]) == len(e["frequency_hz"]) == 512
    low = c["frequency_hz"] < 150
    assert np.median(c["coherence"][low]) > 0.8
    assert set(e.columns) >= {"magnitude_random_error", "phase_standard_deviation_deg", "coherence_random_error"}


def test_a_file_that_is_no_listing():
    with pytest.raises(ValueError):
        specsuite.read_listing(EXAMPLES / "n001.csv")


def test_a_table_of_specan_reads_with_its_settings(tmp_path):
    table = tmp_path / "n001_cross.csv"
    run("specan", "--time-column", "t", "--type", "cross", "--channels", "x,y", "--segment", "256", "-o", table,
        EXAMPLES / "n001.csv")
    t = specsuite.read_table(table)
    assert t.settings["segment_points"] == "256" and t.settings["segments_averaged"] == "63"
    assert float(t.settings["delta_f_hz"]) == 3.90625
    samples = np.loadtxt(EXAMPLES / "n001.csv", delimiter=",", skiprows=1, dtype=np.float64)
    r = specsuite.cross(samples[:, 1], samples[:, 2], 1000.0, segment=256)
    np.testing.assert_array_equal(t["coherence"], [float("%.9g" % v) for v in r.coherence])


def test_a_file_that_is_no_table():
    with pytest.raises(ValueError) as raised:
        specsuite.read_table(EXAMPLES / "n001.csv")
    assert "is not a table of specan" in str(raised.value)
