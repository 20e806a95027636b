"""What the Python tests share: the batch tool, the sample photo and small fixtures."""

import os
import subprocess

import numpy as np
import pytest
from PIL import Image

import keyfade

BATCH = os.environ.get("KEYFADE_BATCH", "keyfade-batch")
ASSETS = os.path.join(os.environ.get("KEYFADE_SOURCE_DIR", "."), "assets")
PHOTO = os.path.join(ASSETS, "coffee.png")


def run_batch(*arguments, timeout=60):
    """keyfade-batch with these arguments; fails the test on a non-zero status."""
    done = subprocess.run([BATCH, *arguments], capture_output=True, text=True, timeout=timeout)
    assert done.returncode == 0, done.stderr
    return done


def batch_has(option):
    return option in subprocess.run([BATCH, "--help"], capture_output=True, text=True,
                                    timeout=30).stdout


def engine_refines_matte():
    """Whether the engine runs the steps after combine (grow changes a hard edge)."""
    edge = np.zeros((5, 5, 4), np.uint8)
    edge[:, 2:, 1] = 255
    return not np.array_equal(keyfade.alpha(edge, (0, 255, 0)),
                              keyfade.alpha(edge, (0, 255, 0), grow=1))


needs_matte_steps = pytest.mark.skipif(
    not engine_refines_matte(), reason="the engine does not run unblend, levels, grow, choke "
    "and feather yet")


def rgba_pixels(path):
    """A PNG's pixels as H x W x 4 bytes, unpremultiplied as stored."""
    with Image.open(path) as image:
        return np.asarray(image.convert("RGBA"))


def synthetic_rgba(height=23, width=37, seed=1):
    """Gradients, noise, a block of the key colour (30, 60, 90) and an alpha of its own."""
    rng = np.random.default_rng(seed)
    pixels = rng.integers(0, 256, (height, width, 4), dtype=np.uint8)
    pixels[:, :, 0] = np.linspace(0, 255, width, dtype=np.uint8)[np.newaxis]
    pixels[height // 3:, width // 3:2 * width // 3, :3] = (30, 60, 90)
    pixels[0, :, 3] = 0
    return pixels


@pytest.fixture
def photo():
    return rgba_pixels(PHOTO)[:, :, :3]
