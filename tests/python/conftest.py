"""What the Python tests share: the batch tool, the sample photo and a small image."""

import os
import subprocess

import numpy as np
from PIL import Image

BATCH = os.environ.get("KEYFADE_BATCH", "keyfade-batch")
ASSETS = os.path.join(os.environ.get("KEYFADE_SOURCE_DIR", "."), "assets")
PHOTO = os.path.join(ASSETS, "coffee.png")


def run_batch(*arguments, timeout=60):
    """keyfade-batch with these arguments; fails the test on a non-zero status."""
    done = subprocess.run([BATCH, *arguments], capture_output=True, text=True, timeout=timeout)
    assert done.returncode == 0, done.stderr
    return done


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

