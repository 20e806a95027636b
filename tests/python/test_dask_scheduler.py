"""keyfade.dask.key_files through a dask-scheduler and two dask-worker processes started
here on 127.0.0.1, each ended by its id."""

import contextlib
import os
import shutil
import signal
import socket
import subprocess
import sys

import pytest
from distributed import Client, get_task_stream
from PIL import Image

import keyfade.dask
from conftest import run_batch, synthetic_rgba

BOUND = 60  # seconds for anything to start, answer or end


def _program(name):
    """The Dask program beside this interpreter, else the one on PATH."""
    beside = os.path.join(os.path.dirname(sys.executable), name)
    return beside if os.access(beside, os.X_OK) else shutil.which(name)


def _free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _end(process):
    if process.poll() is None:
        os.kill(process.pid, signal.SIGTERM)
        try:
            process.wait(timeout=BOUND / 4)
        except subprocess.TimeoutExpired:
            os.kill(process.pid, signal.SIGKILL)
            process.wait(timeout=BOUND / 4)


@pytest.fixture
def scheduler_address(tmp_path):
    address = f"tcp://127.0.0.1:{_free_port()}"
    started = []
    logs = open(tmp_path / "dask.log", "w")
    try:
        started.append(subprocess.Popen(
            [_program("dask-scheduler"), "--host", "127.0.0.1", "--port", address.rsplit(":")[-1],
             "--no-dashboard"], stdout=logs, stderr=subprocess.STDOUT))
        for number in range(2):
            # Without a nanny the worker is the process started here, not a child of it.
            started.append(subprocess.Popen(
                [_program("dask-worker"), address, "--host", "127.0.0.1", "--no-nanny",
                 "--nthreads", "2", "--no-dashboard", "--name", f"worker-{number}",
                 "--local-directory", str(tmp_path / f"worker-{number}")],
                stdout=logs, stderr=subprocess.STDOUT))
        yield address
    finally:
        for process in reversed(started):
            _end(process)
        logs.close()
    assert all(process.poll() is not None for process in started)


@pytest.mark.parametrize("current", [False, True], ids=["default client", "as_current"])
def test_files_are_keyed_through_a_scheduler_and_two_workers(scheduler_address, tmp_path,
                                                             current):
    sources = []
    for seed in range(6):
        path = tmp_path / f"frame{seed}.png"
        Image.fromarray(synthetic_rgba(16, 24 + seed, seed)).save(path)
        sources.append(str(path))
    with Client(scheduler_address, timeout=BOUND, set_as_default=not current) as client:
        client.wait_for_workers(2, timeout=BOUND)
        # A client that is not the default one is used where it is made current.
        with client.as_current() if current else contextlib.nullcontext(), \
                get_task_stream(client) as tasks:
            outputs = keyfade.dask.key_files(sources, tmp_path / "module", (30, 60, 90),
                                             tolerance=200, curve=True)
        workers = {worker["name"] for worker in client.scheduler_info()["workers"].values()}
    assert workers == {"worker-0", "worker-1"}
    assert len(tasks.data) >= len(sources)  # the bag's tasks ran on the workers
    run_batch(*sources, "-o", str(tmp_path / "batch"), "--key", "30,60,90", "--tolerance", "200",
              "--curve")
    for source, output in zip(sources, outputs):
        name = os.path.basename(source)
        assert output == str(tmp_path / "module" / name)
        with open(output, "rb") as ours, open(tmp_path / "batch" / name, "rb") as batch:
            assert ours.read() == batch.read()
