"""What the tests of specsuite share: the suite's programs (the release build
of the repository, build/bin, or SPECSUITE_BIN) and a seeded noise."""
import os
import pathlib
import subprocess

import numpy as np
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BIN = pathlib.Path(os.environ.get("SPECSUITE_BIN", ROOT / "build" / "bin"))


def program(name):
    path = BIN / name
    if not path.exists():
        pytest.fail(f"{path} is missing: build the suite first (cmake --workflow --preset test)")
    return str(path)


def run(name, *arguments, cwd=None, stdin=None):
    return subprocess.run([program(name), *map(str, arguments)], cwd=cwd, stdin=stdin, check=True,
                          capture_output=True, text=True)


@pytest.fixture(scope="session")
def noise():
    """Two channels of 2^17 samples: x white, y x 5.5 samples later, low-passed, plus noise."""
    rng = np.random.default_rng(20240601)
    x = rng.standard_normal(1 << 17)
    y = np.convolve(np.roll(x, 5), np.ones(4) / 4, mode="same") + 0.3 * rng.standard_normal(x.size)
    return x.astype(np.float32), y.astype(np.float32)
