"""keyfade's type hints as a type checker reads them."""

import os
import subprocess
import sys

import pytest

import keyfade


TYPED_USE = """
import numpy as np
import keyfade
import keyfade.dask

photo = np.zeros((4, 5, 3), np.uint8)
cut: np.ndarray = keyfade.key(photo, (1, 2, 3), invert=True, channels="bgr")
matte = keyfade.alpha(photo, [(1, 2, 3), (4, 5, 6)], out=np.zeros((4, 5), np.uint8))
chosen: int = keyfade.dask.auto_tolerance(photo, pick=(1, 1))
notes = keyfade.key_file("a.png", "b.png", (1, 2, 3))
version: str = keyfade.__version__
halo: str = keyfade.halo(grow=2)
red, green, blue = keyfade.picked_key(photo, (1, 1), sample=3, channels="bgr")
screen = keyfade.key(photo, (red, green, blue + 1), invert=True)
"""


def test_a_type_checker_reads_the_packages_hints(tmp_path):
    pytest.importorskip("mypy")
    (tmp_path / "use.py").write_text(TYPED_USE)
    package_root = os.path.dirname(os.path.dirname(keyfade.__file__))
    done = subprocess.run(
        [sys.executable, "-m", "mypy", "--no-incremental", "--cache-dir", os.devnull,
         "--no-error-summary", "use.py"], cwd=tmp_path, capture_output=True,
        text=True, timeout=180, env={**os.environ, "MYPYPATH": package_root})
    # The package (which the use imports) checks clean, and the wrong annotation is found.
    assert done.stdout.splitlines() == [
        'use.py:12: error: Incompatible types in assignment (expression has type "int", '
        'variable has type "str")  [assignment]'], done.stdout + done.stderr
