"""keyfade.dask on a distributed.LocalCluster of two worker processes."""

import os

import dask.array as da
import numpy as np
import pytest
from distributed import Client, LocalCluster
from PIL import Image

import keyfade
import keyfade.dask
from conftest import PHOTO, run_batch, synthetic_rgba

KEY = (30, 60, 90)


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=2, threads_per_worker=2, processes=True, host="127.0.0.1",
                      dashboard_address=None, scheduler_port=0) as cluster, \
            Client(cluster, timeout=60) as connected:
        connected.wait_for_workers(2, timeout=60)
        yield connected


def _files(tmp_path):
    sources = []
    for seed in range(3):
        path = tmp_path / f"in{seed}.v1.png"
        Image.fromarray(synthetic_rgba(20 + seed, 30, seed)).save(path)
        sources.append(str(path))
    return sources + [PHOTO]


def test_files_are_keyed_on_the_workers_as_the_batch_tool_keys_them(client, tmp_path):
    sources = _files(tmp_path)
    broken = tmp_path / "broken.png"
    broken.write_bytes(b"\x89PNG\r\n\x1a\n not really")
    outputs = keyfade.dask.key_files(sources + [str(broken)], tmp_path / "module", KEY,
                                     type="hsv", invert=True)
    run_batch(*sources, "-o", str(tmp_path / "batch"), "--key", "30,60,90", "--type", "hsv",
              "--invert")
    assert outputs[:-1] == [str(tmp_path / "module" / name) for name in
                            ["in0.v1.png", "in1.v1.png", "in2.v1.png", "coffee.png"]]
    for output in outputs[:-1]:
        with open(output, "rb") as ours, \
                open(tmp_path / "batch" / os.path.basename(output), "rb") as batch:
            assert ours.read() == batch.read()
    assert isinstance(outputs[-1], OSError) and "broken.png" in str(outputs[-1])
    assert not os.path.exists(tmp_path / "module" / "broken.png")


def test_chunked_arrays_are_keyed_on_the_workers(client):
    pixels = synthetic_rgba(61, 47)
    for chunks in [(8, 8), (61, 5), (3, 47)]:
        keyed = keyfade.dask.key(da.from_array(pixels, chunks=chunks + (4,)), KEY,
                                 tolerance=70, combine="min")
        np.testing.assert_array_equal(client.compute(keyed).result(timeout=60),
                                      keyfade.key(pixels, KEY, tolerance=70, combine="min"))
