#!/usr/bin/python3
"""A small ground-truth set for keying a photographed screen away.

Each subject is straight-alpha 8-bit RGBA art with soft edges, made from files that Debian
installs (Adwaita and GIMP icons, DejaVu text rendered by ImageMagick, the repository's
assets/coffee.png) or drawn here (hair strands, smoke). Each is composited exactly over three
screens:

- green: pure green, 0,255,0;
- uneven: a lit green whose channels vary by 50 across the frame, with noise of sigma 2;
- blue: pure blue, 0,0,255.

"Over" is defined on integers, per channel: (F * a + S * (255 - a) + 127) // 255. Everything
here is deterministic (fixed seeds, integer rounding), so the set is made afresh rather than
stored.

    bench/screen_truth_set.py OUT_DIR [--only NAME...] [--tiny]

writes OUT_DIR/<subject>-<screen>.png (the shot, RGB) and OUT_DIR/<subject>.truth.png (the
subject, RGBA). --tiny makes one small drawn subject, for CI.
"""

import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ADWAITA = "/usr/share/icons/Adwaita/512x512"
FONTS = "/usr/share/fonts/truetype/dejavu"

# The three screens. The uneven one is built by uneven_screen().
GREEN = (0, 255, 0)
BLUE = (0, 0, 255)
UNEVEN_BASE = (60, 180, 75)
UNEVEN_SPREAD = 50  # each channel's range across the frame, before the noise
UNEVEN_SIGMA = 2.0
SCREENS = ("green", "uneven", "blue")
# The screen colour a keyer would be told, for each screen: the uneven one's is its base.
SCREEN_COLOUR = {"green": GREEN, "uneven": UNEVEN_BASE, "blue": BLUE}


def over(subject, screen):
    """The subject (H x W x 4, straight alpha) composited over the screen (H x W x 3)."""
    f = subject[..., :3].astype(np.int64)
    a = subject[..., 3:4].astype(np.int64)
    s = screen.astype(np.int64)
    return ((f * a + s * (255 - a) + 127) // 255).astype(np.uint8)


def uneven_screen(height, width, seed=26):
    """A green lit from the top left with a vignette: every channel spans UNEVEN_SPREAD across
    the frame, plus Gaussian noise of UNEVEN_SIGMA, rounded half up and clipped."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float64)
    diagonal = (x / max(width - 1, 1) + y / max(height - 1, 1)) / 2
    radius = np.hypot(x / max(width - 1, 1) - 0.4, y / max(height - 1, 1) - 0.35)
    light = 0.6 * (1 - diagonal) + 0.4 * (1 - radius)
    light = (light - light.min()) / (light.max() - light.min()) - 0.5  # -0.5 to 0.5
    rng = np.random.default_rng(seed)
    noise = rng.normal(0.0, UNEVEN_SIGMA, size=(height, width, 3))
    plate = np.array(UNEVEN_BASE, np.float64) + UNEVEN_SPREAD * light[..., None] + noise
    return np.clip(np.floor(plate + 0.5), 0, 255).astype(np.uint8)


def screen_image(name, height, width):
    if name == "uneven":
        return uneven_screen(height, width)
    colour = SCREEN_COLOUR[name]
    return np.broadcast_to(np.array(colour, np.uint8), (height, width, 3)).copy()


def from_float(premultiplied, alpha):
    """Straight 8-bit RGBA from premultiplied float colour (0-1) and alpha (0-1)."""
    a8 = np.clip(np.floor(alpha * 255 + 0.5), 0, 255)
    colour = np.where(alpha[..., None] > 0, premultiplied / np.maximum(alpha[..., None], 1e-12), 0)
    c8 = np.clip(np.floor(colour * 255 + 0.5), 0, 255)
    c8[a8 == 0] = 0
    return np.dstack([c8, a8]).astype(np.uint8)


def halve(rgba):
    """Half size by 2 x 2 means in premultiplied integers, rounded."""
    p = rgba.astype(np.int64)
    h, w = p.shape[0] // 2 * 2, p.shape[1] // 2 * 2
    p = p[:h, :w].reshape(h // 2, 2, w // 2, 2, 4)
    a = p[..., 3]
    asum = a.sum(axis=(1, 3))
    csum = (p[..., :3] * a[..., None]).sum(axis=(1, 3))
    colour = np.where(asum[..., None] > 0, (2 * csum + asum[..., None]) // np.maximum(2 * asum[..., None], 1), 0)
    alpha = (asum + 2) // 4
    colour[alpha == 0] = 0
    return np.dstack([colour, alpha]).astype(np.uint8)


def pad(rgba, border):
    return np.pad(rgba, ((border, border), (border, border), (0, 0)))


def icon(path, halve_it=True, border=16):
    """An installed PNG icon, halved (512 to 256) and given a transparent border."""
    rgba = np.asarray(Image.open(path).convert("RGBA"))
    if halve_it:
        rgba = halve(rgba)
    return pad(rgba, border)


def text():
    """Anti-aliased text in black, white and red at several sizes, by ImageMagick."""
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "text.png")
        sans, serif = os.path.join(FONTS, "DejaVuSans.ttf"), os.path.join(FONTS, "DejaVuSerif.ttf")
        lines = [(sans, 9, "black", 24, "hairline text at nine points, jumps"),
                 (serif, 12, "white", 46, "Serif twelve: fine strokes and dots."),
                 (sans, 16, "#b02020", 72, "Red sixteen, kerning AV Wa"),
                 (serif, 28, "black", 110, "Keyed Aa Gg"),
                 (sans, 40, "white", 160, "Soft &@")]
        command = ["convert", "-size", "384x192", "xc:none"]
        for font, size, fill, y, words in lines:
            command += ["-font", font, "-pointsize", str(size), "-fill", fill,
                        "-annotate", f"+12+{y}", words]
        command += ["-depth", "8", "PNG32:" + out]
        subprocess.run(command, check=True)
        rgba = np.asarray(Image.open(out).convert("RGBA")).copy()
    rgba[rgba[..., 3] == 0, :3] = 0
    return rgba


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = np.clip(((px - ax) * dx + (py - ay) * dy) / max(dx * dx + dy * dy, 1e-12), 0, 1)
    return np.hypot(px - ax - t * dx, py - ay - t * dy)


def strands(size=288, count=70, seed=3):
    """A head of hair: a solid crown and thin strands (0.3 to 1.6 pixels wide, some of them
    see-through) curling out of it, each 'over' the ones before."""
    rng = np.random.default_rng(seed)
    premultiplied = np.zeros((size, size, 3))
    alpha = np.zeros((size, size))
    y, x = np.mgrid[0:size, 0:size].astype(np.float64) + 0.5
    palette = np.array([[0.25, 0.16, 0.10], [0.78, 0.66, 0.43], [0.55, 0.24, 0.12], [0.12, 0.10, 0.09]])
    # The crown: an ellipse with a 2-pixel soft edge.
    cx, cy, rx, ry = size * 0.5, size * 0.78, size * 0.24, size * 0.14
    d = (np.hypot((x - cx) / rx, (y - cy) / ry) - 1) * min(rx, ry)
    crown = np.clip(0.5 - d / 2, 0, 1)
    premultiplied += palette[0] * crown[..., None]
    alpha += crown
    for _ in range(count):
        colour = np.clip(palette[rng.integers(0, 4)] + rng.normal(0, 0.04, 3), 0, 1)
        width = rng.uniform(0.3, 1.6)
        opacity = 1.0 if rng.random() < 0.5 else rng.uniform(0.45, 0.9)
        angle = rng.uniform(-2.6, -0.5)
        start = np.array([cx + rng.uniform(-0.8, 0.8) * rx, cy + rng.uniform(-0.6, 0.2) * ry])
        length = rng.uniform(0.35, 0.6) * size
        bend = rng.uniform(-0.9, 0.9)
        t = np.linspace(0, 1, 24)
        heading = angle + bend * t
        steps = np.stack([np.cos(heading), np.sin(heading)], axis=1) * (length / len(t))
        points = start + np.cumsum(steps, axis=0)
        points[:, 0] = np.clip(points[:, 0], 8, size - 8)
        points[:, 1] = np.clip(points[:, 1], 8, size - 8)
        x0, y0 = np.floor(points.min(axis=0) - 3).astype(int)
        x1, y1 = np.ceil(points.max(axis=0) + 3).astype(int)
        x0, y0, x1, y1 = max(x0, 0), max(y0, 0), min(x1, size), min(y1, size)
        bx, by = x[y0:y1, x0:x1], y[y0:y1, x0:x1]
        distance = np.full(bx.shape, np.inf)
        for (ax, ay), (ex, ey) in zip(points[:-1], points[1:]):
            distance = np.minimum(distance, segment_distance(bx, by, ax, ay, ex, ey))
        coverage = np.clip(width / 2 + 0.5 - distance, 0, min(width, 1.0)) * opacity
        region = (slice(y0, y1), slice(x0, x1))
        premultiplied[region] = colour * coverage[..., None] + premultiplied[region] * (1 - coverage[..., None])
        alpha[region] = coverage + alpha[region] * (1 - coverage)
    return from_float(premultiplied, alpha)


def cutout():
    """The repository's coffee photo cut out by a soft matte whose edge width runs from one to
    ten pixels round a wavy outline."""
    photo = np.asarray(Image.open(os.path.join(SOURCE_DIR, "assets", "coffee.png")).convert("RGB"))
    photo = photo[40:360, 120:480]  # 360 x 320, the cup and saucer
    h, w = photo.shape[:2]
    y, x = np.mgrid[0:h, 0:w].astype(np.float64) + 0.5
    cx, cy = w * 0.5, h * 0.5
    theta = np.arctan2(y - cy, x - cx)
    outline = 1 + 0.07 * np.sin(7 * theta) + 0.04 * np.sin(13 * theta + 1.0)
    d = np.hypot((x - cx) / (w * 0.40), (y - cy) / (h * 0.40)) - outline
    edge = 1 + 9 * (0.5 + 0.5 * np.sin(3 * theta))  # one to ten pixels
    alpha = np.clip(0.5 - d * min(w, h) * 0.40 / edge, 0, 1)
    a8 = np.floor(alpha * 255 + 0.5).astype(np.uint8)
    rgba = np.dstack([photo, a8]).copy()
    rgba[a8 == 0, :3] = 0
    return rgba


def value_noise(rng, size, cells):
    grid = rng.random((cells + 1, cells + 1))
    t = np.linspace(0, cells, size, endpoint=False)
    i = t.astype(int)
    f = t - i
    f = f * f * (3 - 2 * f)
    rows = grid[i][:, i] * (1 - f)[None, :] + grid[i][:, i + 1] * f[None, :]
    rows_next = grid[i + 1][:, i] * (1 - f)[None, :] + grid[i + 1][:, i + 1] * f[None, :]
    return rows * (1 - f)[:, None] + rows_next * f[:, None]


def smoke(size=288, seed=11):
    """Soft grey-white smoke: fractal noise under a round window, no hard edge anywhere."""
    rng = np.random.default_rng(seed)
    noise = sum(value_noise(rng, size, cells) / cells ** 0.6 for cells in (3, 6, 12, 24, 48))
    noise = (noise - noise.min()) / (noise.max() - noise.min())
    y, x = np.mgrid[0:size, 0:size].astype(np.float64) + 0.5
    window = np.clip(1.25 - np.hypot(x - size / 2, y - size / 2) / (size * 0.36), 0, 1)
    density = np.clip((noise - 0.3) * 2.2, 0, 1) * window
    alpha = np.clip(density ** 1.3, 0, 1) * 0.95
    shade = 0.78 + 0.17 * noise[..., None]
    colour = shade * np.array([1.0, 0.98, 0.97])
    return from_float(colour * alpha[..., None], alpha)


def tiny():
    """A few strands and a crown on 40 x 40: the CI case."""
    return strands(size=40, count=6, seed=1)


# The subjects: name, what it is, how to make it.
SUBJECTS = [
    ("headphones", "Adwaita audio-headphones: dark, with a soft shadow",
     lambda: icon(f"{ADWAITA}/devices/audio-headphones.png")),
    ("audio", "Adwaita audio-x-generic: green parts on a green screen",
     lambda: icon(f"{ADWAITA}/mimetypes/audio-x-generic.png")),
    ("folder", "Adwaita folder: blue on a blue screen",
     lambda: icon(f"{ADWAITA}/places/folder.png")),
    ("addon", "Adwaita application-x-addon: all blue, with a shadow",
     lambda: icon(f"{ADWAITA}/mimetypes/application-x-addon.png")),
    ("gimp", "GIMP's own 256-pixel icon: the mascot with soft edges",
     lambda: icon("/usr/share/icons/hicolor/256x256/apps/gimp.png", halve_it=False)),
    ("text", "DejaVu Sans and Serif, 9 to 40 points, black, white and red", text),
    ("strands", "drawn hair: strands 0.3-1.6 px wide, some see-through", strands),
    ("cutout", "assets/coffee.png cut out by a soft wavy matte, edges 1-10 px", cutout),
    ("smoke", "drawn smoke: fractal noise, soft everywhere", smoke),
]


def make(out_dir, only=None, small=False):
    """Writes the set; returns [(subject, screen, shot path, truth path)]."""
    os.makedirs(out_dir, exist_ok=True)
    chosen = [("tiny", "40 x 40 strands, for CI", tiny)] if small else \
        [s for s in SUBJECTS if not only or s[0] in only]
    if only and not small:
        unknown = set(only) - {s[0] for s in SUBJECTS}
        if unknown:
            raise SystemExit(f"screen_truth_set: no subject named {', '.join(sorted(unknown))}")
    rows = []
    for name, _, build in chosen:
        truth = build()
        truth_path = os.path.join(out_dir, f"{name}.truth.png")
        Image.fromarray(truth, "RGBA").save(truth_path)
        for screen in SCREENS:
            shot = over(truth, screen_image(screen, *truth.shape[:2]))
            shot_path = os.path.join(out_dir, f"{name}-{screen}.png")
            Image.fromarray(shot, "RGB").save(shot_path)
            rows.append((name, screen, shot_path, truth_path))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out_dir")
    parser.add_argument("--only", nargs="+", help="these subjects only")
    parser.add_argument("--tiny", action="store_true", help="one 40 x 40 drawn subject")
    args = parser.parse_args()
    for name, screen, shot, _ in make(args.out_dir, args.only, args.tiny):
        print(f"{name:10s} {screen:7s} {shot}")


if __name__ == "__main__":
    sys.exit(main())
