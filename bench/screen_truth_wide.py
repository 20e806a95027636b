#!/usr/bin/python3
"""A wider ground-truth set for keying a photographed screen away: other screens and other art
than bench/screen_truth_set.py's, for what a set we do not see may hold.

Screens (each lit unevenly, with Gaussian noise; fixed seeds):

- dull: a darker, duller green (40,160,60);
- blueuneven: a lit blue (40,75,190), spread 50;
- gradient: green whose channels span 90 across the frame;
- noisy: green with noise of sigma 4;
- vignette: a bright green whose light falls to under half in the bottom-right corner;
- yellowish: a yellowish green (90,200,40);
- crease: green crossed by a soft dark band (a fold in the cloth), a third darker at its middle.

Pure screens, flat and without noise, are made only when --screens names them (the set of
--wide alone stays the seven above):

- green: 0,255,0;
- blue: 0,0,255;
- deepblue: 20,40,220;
- softgreen: 40,200,60;
- skyblue: 0,180,255 (its green is higher than most subjects' larger other channel).

Subjects (straight-alpha 8-bit RGBA with soft edges): Krita's icon (a colour wheel holding
both screens' hues), Adwaita's microphone (a shadow), optical disc (bright) and display (a
teal-green and blue picture), the cat of bench/screen_truth_photos/chelsea.png cut out with a
fringe of fur and whiskers, the astronaut of bench/screen_truth_photos/astronaut.png cut out by
a soft shape that runs off the frame's bottom edge, a green object and a blue one (shaded, with
a soft shadow), a glass (see-through walls, a liquid, highlights), a dark subject with dark
strands and a bright one with a glow. Both photos are scikit-image's sample data: chelsea.png
is CC0 (Stefan van der Walt), astronaut.png public domain (NASA), halved here.

Every subject is composited onto every screen with the same integer "over" as the small set.

    bench/screen_truth_wide.py OUT_DIR [--only NAME...] [--screens NAME...] [--scale N]

--scale N (2 to 4) makes every subject N times larger (Lanczos on premultiplied colour) over
screens made at that size, crease N times wider, for shots of higher resolution.
"""

import argparse
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen_truth_set as small  # noqa: E402

PHOTOS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "screen_truth_photos")
ADWAITA = small.ADWAITA


def unit_grid(height, width):
    y, x = np.mgrid[0:height, 0:width].astype(np.float64)
    return x / max(width - 1, 1), y / max(height - 1, 1)


def lit(height, width, base, spread, sigma, seed, gain=None):
    """base + spread x a light from the top left (-0.5 to 0.5), times gain (per pixel), plus
    noise; rounded half up and clipped."""
    u, v = unit_grid(height, width)
    diagonal = (u + v) / 2
    radius = np.hypot(u - 0.4, v - 0.35)
    light = 0.6 * (1 - diagonal) + 0.4 * (1 - radius)
    light = (light - light.min()) / (light.max() - light.min()) - 0.5
    plate = np.array(base, np.float64) + spread * light[..., None]
    if gain is not None:
        plate = plate * gain[..., None]
    noise = np.random.default_rng(seed).normal(0.0, sigma, size=(height, width, 3))
    return np.clip(np.floor(plate + noise + 0.5), 0, 255).astype(np.uint8)


def flat(height, width, colour):
    return np.broadcast_to(np.array(colour, np.uint8), (height, width, 3)).copy()


def vignette_gain(height, width):
    u, v = unit_grid(height, width)
    return 1.0 - 0.58 * np.clip(np.hypot(u - 0.3, v - 0.3) / np.hypot(0.7, 0.7), 0, 1) ** 2


def crease_gain(height, width, scale=1):
    """A soft band across the frame, from the top (at a third) to the bottom (at two thirds),
    9 x scale pixels to 1/e either side of its middle."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float64)
    ax, ay, bx, by = width / 3, 0.0, 2 * width / 3, float(height)
    distance = np.abs((bx - ax) * (ay - y) - (ax - x) * (by - ay)) / np.hypot(bx - ax, by - ay)
    return 1.0 - 0.33 * np.exp(-(distance / (9.0 * scale)) ** 2)


# name: (how to light it, at a scale, the screen's hue for a keyer that asks)
SCREENS = {
    "dull": (lambda h, w: lit(h, w, (40, 160, 60), 40, 2.0, 41), "green"),
    "blueuneven": (lambda h, w: lit(h, w, (40, 75, 190), 50, 2.0, 42), "blue"),
    "gradient": (lambda h, w: lit(h, w, (60, 180, 75), 90, 2.0, 43), "green"),
    "noisy": (lambda h, w: lit(h, w, (60, 180, 75), 30, 4.0, 44), "green"),
    "vignette": (lambda h, w: lit(h, w, (70, 205, 85), 10, 2.0, 45, vignette_gain(h, w)), "green"),
    "yellowish": (lambda h, w: lit(h, w, (90, 200, 40), 40, 2.0, 46), "green"),
    "crease": (lambda h, w, scale=1: lit(h, w, (60, 180, 75), 20, 2.0, 47, crease_gain(h, w, scale)), "green"),
    "green": (lambda h, w: flat(h, w, (0, 255, 0)), "green"),
    "blue": (lambda h, w: flat(h, w, (0, 0, 255)), "blue"),
    "deepblue": (lambda h, w: flat(h, w, (20, 40, 220)), "blue"),
    "softgreen": (lambda h, w: flat(h, w, (40, 200, 60)), "green"),
    "skyblue": (lambda h, w: flat(h, w, (0, 180, 255)), "blue"),
}
# Made only when asked for by name.
PURE = ("green", "blue", "deepblue", "softgreen", "skyblue")


def screen_hue(screen):
    return SCREENS[screen][1]


def strand_coverage(x, y, points, width):
    """Coverage (0-1) of a polyline of the given width, anti-aliased by distance."""
    distance = np.full(x.shape, np.inf)
    for (ax, ay), (ex, ey) in zip(points[:-1], points[1:]):
        distance = np.minimum(distance, small.segment_distance(x, y, ax, ay, ex, ey))
    return np.clip(width / 2 + 0.5 - distance, 0, min(width, 1.0))


def curve(start, angle, length, bend, steps=16):
    t = np.linspace(0, 1, steps)
    heading = angle + bend * t
    moves = np.stack([np.cos(heading), np.sin(heading)], axis=1) * (length / steps)
    return np.vstack([start, start + np.cumsum(moves, axis=0)])


def paint(premultiplied, alpha, colour, coverage):
    """colour (H x W x 3, or 3) at coverage 'over' what is there, in place."""
    c = coverage[..., None]
    premultiplied *= 1 - c
    premultiplied += np.broadcast_to(colour, premultiplied.shape) * c
    alpha *= 1 - coverage
    alpha += coverage


def draw_strands(premultiplied, alpha, strands, margin=6):
    """Each strand (points, width, opacity, colour) painted over the last, in its box."""
    h, w = alpha.shape
    for points, width, opacity, colour in strands:
        x0, y0 = np.maximum(np.floor(points.min(axis=0) - 3).astype(int), 0)
        x1, y1 = np.ceil(points.max(axis=0) + 3).astype(int)
        x1, y1 = min(x1, w), min(y1, h)
        if x1 <= x0 or y1 <= y0:
            continue
        y, x = np.mgrid[y0:y1, x0:x1].astype(np.float64) + 0.5
        coverage = strand_coverage(x, y, points, width) * opacity
        region = (slice(y0, y1), slice(x0, x1))
        p, a = premultiplied[region], alpha[region]
        paint(p, a, np.asarray(colour, np.float64), coverage)


def soft_edge(signed_distance, width):
    """Coverage from a signed distance (negative inside) over an edge of the given width."""
    return np.clip(0.5 - signed_distance / np.maximum(width, 1e-6), 0, 1)


def cat():
    """The cat's photo cut out by a soft oval, with a fringe of fur (strands 0.4-1.2 px of the
    fur's own colour, some see-through) and pale whiskers that reach far out."""
    photo = np.asarray(Image.open(os.path.join(PHOTOS, "chelsea.png")).convert("RGB")).astype(np.float64) / 255
    h, w = photo.shape[:2]
    y, x = np.mgrid[0:h, 0:w].astype(np.float64) + 0.5
    cx, cy, rx, ry = w * 0.47, h * 0.5, w * 0.36, h * 0.36
    theta = np.arctan2((y - cy) / ry, (x - cx) / rx)
    d = (np.hypot((x - cx) / rx, (y - cy) / ry) - 1 - 0.03 * np.sin(5 * theta)) * min(rx, ry)
    body = soft_edge(d, 1.5 + 1.5 * (0.5 + 0.5 * np.sin(2 * theta)))
    premultiplied = photo * body[..., None]
    alpha = body.copy()
    rng = np.random.default_rng(7)
    strands = []
    for _ in range(420):
        angle = rng.uniform(-np.pi, np.pi)
        root = np.array([cx + rx * np.cos(angle) * 0.97, cy + ry * np.sin(angle) * 0.97])
        ix, iy = np.clip(root.astype(int), 0, [w - 1, h - 1])
        colour = np.clip(photo[iy, ix] + rng.normal(0, 0.03, 3), 0, 1)
        outward = np.arctan2(np.sin(angle) * rx, np.cos(angle) * ry) + rng.normal(0, 0.35)
        strands.append((curve(root, outward, rng.uniform(5, 16), rng.uniform(-0.8, 0.8), 8),
                        rng.uniform(0.4, 1.2), 1.0 if rng.random() < 0.4 else rng.uniform(0.4, 0.9), colour))
    for side, count in ((-1, 4), (1, 4)):
        for i in range(count):
            root = np.array([cx + side * rx * 0.55, cy + ry * (0.35 + 0.07 * i)])
            angle = (np.pi if side < 0 else 0.0) + side * rng.uniform(-0.25, 0.15)
            strands.append((curve(root, angle, rng.uniform(70, 95), side * rng.uniform(0.1, 0.4), 24),
                            rng.uniform(0.5, 0.9), rng.uniform(0.7, 0.95), np.array([0.93, 0.92, 0.88])))
    margin = 4
    keep = np.zeros((h, w), bool)
    keep[margin:h - margin, margin:w - margin] = True
    draw_strands(premultiplied, alpha, strands)
    premultiplied[~keep] = 0
    alpha[~keep] = 0
    return small.from_float(premultiplied, alpha)


def astronaut():
    """The astronaut's head and shoulders cut out by a soft shape (edges 1-6 px, wispy at the
    hair) that runs off the bottom of the frame, as a portrait on a screen does."""
    photo = np.asarray(Image.open(os.path.join(PHOTOS, "astronaut.png")).convert("RGB")).astype(np.float64) / 255
    h, w = photo.shape[:2]
    y, x = np.mgrid[0:h, 0:w].astype(np.float64) + 0.5
    theta = np.arctan2(y - 50, x - 113)
    head = (np.hypot((x - 113) / 37, (y - 50) / 44) - 1 - 0.025 * np.sin(9 * theta)) * 40
    neck = np.maximum(np.abs(x - 113) - 16, np.abs(y - 95) - 15)
    # The shoulders: a rounded box from y 100 down past the frame's edge.
    qx = np.abs(x - 112) - 58
    qy = np.abs(y - 215) - 85
    box = np.minimum(np.hypot(np.maximum(qx, 0), np.maximum(qy, 0)) + np.minimum(np.maximum(qx, qy), 0) - 30, neck)
    d = np.minimum(head, box)
    width = np.where(head < box, 2.5 + 3.5 * (y < 40), 1.0 + 2.0 * (x > 110))
    alpha = soft_edge(d, width)
    return small.from_float(photo * alpha[..., None], alpha)


def shaded_object(dark, light, seed, size=256):
    """A lit ball and a leaf of one hue (dark to light), soft-edged, over a soft shadow, with a
    thin stem."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:size, 0:size].astype(np.float64) + 0.5
    dark, light = np.asarray(dark, np.float64) / 255, np.asarray(light, np.float64) / 255
    premultiplied = np.zeros((size, size, 3))
    alpha = np.zeros((size, size))
    # The shadow: black, up to 45 % opaque, blurred by its distance.
    shadow_d = np.hypot((x - 140) / 80, (y - 200) / 24) - 1
    paint(premultiplied, alpha, np.zeros(3), 0.45 * np.clip(1 - shadow_d * 2.2, 0, 1) ** 2)
    # The ball: lit from the top left.
    bx, by, r = 120.0, 120.0, 68.0
    d = np.hypot(x - bx, y - by) - r
    ball = soft_edge(d, 1.5)
    nx, ny = (x - bx) / r, (y - by) / r
    nz = np.sqrt(np.clip(1 - nx * nx - ny * ny, 0, 1))
    shade = np.clip(0.25 + 0.75 * (-0.5 * nx - 0.6 * ny + 0.62 * nz), 0, 1)
    shade += rng.normal(0, 0.01, shade.shape)
    colour = dark + (light - dark) * np.clip(shade, 0, 1)[..., None]
    paint(premultiplied, alpha, colour, ball)
    # The leaf: an almond, flat-shaded, with a 3-px soft edge.
    lx, ly = x - 196, y - 72
    u, v = (lx + ly) / np.sqrt(2), (ly - lx) / np.sqrt(2)
    leaf_d = (np.hypot(u / 46, v / (16 * np.clip(1 - (u / 46) ** 2, 0.05, 1) ** 0.5)) - 1) * 14
    paint(premultiplied, alpha, dark + (light - dark) * 0.6, soft_edge(leaf_d, 3.0))
    draw_strands(premultiplied, alpha, [(curve(np.array([170.0, 98.0]), 2.4, 40, 0.5), 1.3, 1.0,
                                         dark + (light - dark) * 0.3)])
    return small.from_float(premultiplied, alpha)


def glass(size=256):
    """A tumbler: see-through walls (alpha 0.12 in the middle to 0.55 at the sides), an amber
    liquid (0.65), a rim and two highlights (0.9), all soft."""
    y, x = np.mgrid[0:size, 0:size].astype(np.float64) + 0.5
    premultiplied = np.zeros((size, size, 3))
    alpha = np.zeros((size, size))
    cx, top, bottom = 128.0, 40.0, 220.0
    half = 58 + (y - top) / (bottom - top) * -12  # narrower at the foot
    across = (x - cx) / half
    inside = np.clip(np.minimum(half - np.abs(x - cx), np.minimum(y - top, bottom - y)) + 0.5, 0, 1)
    wall = 0.12 + 0.43 * np.abs(across) ** 6
    paint(premultiplied, alpha, np.array([0.80, 0.86, 0.90]), np.clip(wall, 0, 1) * inside)
    liquid = inside * np.clip(y - 130 + 0.5, 0, 1) * np.clip(half - 4 - np.abs(x - cx) + 0.5, 0, 1)
    paint(premultiplied, alpha, np.array([0.78, 0.47, 0.16]), 0.65 * liquid)
    rim = soft_edge(np.abs(np.hypot((x - cx) / 58, (y - top) / 8) - 1) * 8 - 1.2, 1.2)
    paint(premultiplied, alpha, np.array([0.95, 0.97, 1.0]), 0.9 * rim)
    for x0, width in ((cx - 40, 5.0), (cx + 30, 2.5)):
        stripe = soft_edge(np.abs(x - x0) - width / 2, 1.5) * np.clip(np.minimum(y - top - 12, 200 - y) / 6, 0, 1)
        paint(premultiplied, alpha, np.ones(3), 0.9 * stripe)
    return small.from_float(premultiplied, alpha)


def dark(size=256, seed=5):
    """A near-black cloth (levels 8-45, faintly warm, a fractal weave) with soft edges of 1-4 px
    and dark strands hanging from it."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:size, 0:size].astype(np.float64) + 0.5
    noise = sum(small.value_noise(rng, size, cells) / cells ** 0.5 for cells in (4, 8, 16, 32))
    noise = (noise - noise.min()) / (noise.max() - noise.min())
    theta = np.arctan2(y - 110, x - 128)
    d = (np.hypot((x - 128) / 90, (y - 110) / 70) - 1 - 0.08 * np.sin(6 * theta)) * 70
    body = soft_edge(d, 1 + 3 * noise)
    colour = (0.03 + 0.14 * noise)[..., None] * np.array([1.0, 0.93, 0.85])
    premultiplied = colour * body[..., None]
    alpha = body.copy()
    strands = []
    for _ in range(40):
        root = np.array([rng.uniform(60, 196), 160.0 + rng.uniform(0, 15)])
        strands.append((curve(root, np.pi / 2 + rng.normal(0, 0.25), rng.uniform(30, 80), rng.uniform(-0.6, 0.6)),
                        rng.uniform(0.4, 1.4), 1.0 if rng.random() < 0.5 else rng.uniform(0.5, 0.9),
                        np.full(3, rng.uniform(0.02, 0.12))))
    draw_strands(premultiplied, alpha, strands)
    return small.from_float(premultiplied, alpha)


def bright(size=256):
    """A near-white card (levels 232-252) with a soft edge and a warm white glow round it that
    fades from alpha 0.5 to 0 over about 20 px."""
    y, x = np.mgrid[0:size, 0:size].astype(np.float64) + 0.5
    qx, qy = np.abs(x - 128) - 62, np.abs(y - 128) - 80
    d = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0)) + np.minimum(np.maximum(qx, qy), 0) - 12
    premultiplied = np.zeros((size, size, 3))
    alpha = np.zeros((size, size))
    glow = 0.5 * np.exp(-np.maximum(d, 0) / 7.0) * (d > -2)
    paint(premultiplied, alpha, np.array([1.0, 0.98, 0.92]), np.clip(glow, 0, 1))
    shade = 0.91 + 0.08 * (1 - (x + y) / (2 * size))
    paint(premultiplied, alpha, shade[..., None] * np.array([1.0, 1.0, 0.99]), soft_edge(d, 1.5))
    return small.from_float(premultiplied, alpha)


SUBJECTS = [
    ("krita", "Krita's icon: a colour wheel (green, cyan and blue in it) and a brush",
     lambda: small.icon("/usr/share/icons/hicolor/512x512/apps/krita.png")),
    ("microphone", "Adwaita audio-microphone: light greys, red, a soft shadow",
     lambda: small.icon(f"{ADWAITA}/devices/audio-microphone.png")),
    ("optical", "Adwaita media-optical: a bright, nearly white disc",
     lambda: small.icon(f"{ADWAITA}/devices/media-optical.png")),
    ("display", "Adwaita video-display: a teal-green to blue picture in a grey frame",
     lambda: small.icon(f"{ADWAITA}/devices/video-display.png")),
    ("cat", "chelsea.png cut out: fur fringe 0.4-1.2 px, whiskers", cat),
    ("astronaut", "astronaut.png cut out, running off the bottom edge", astronaut),
    ("greenthing", "a green ball and leaf with a soft shadow",
     lambda: shaded_object((20, 80, 25), (150, 235, 130), 21)),
    ("bluething", "a blue ball and leaf with a soft shadow",
     lambda: shaded_object((15, 30, 110), (130, 170, 250), 22)),
    ("glass", "a see-through tumbler with an amber liquid and highlights", glass),
    ("dark", "near-black cloth with dark strands", dark),
    ("bright", "a near-white card with a glow", bright),
]


def upscale(rgba, scale):
    """The subject scale times larger (Lanczos on premultiplied colour), as a shot of higher
    resolution would hold it."""
    if scale == 1:
        return rgba
    image = Image.fromarray(rgba, "RGBA").convert("RGBa")
    image = image.resize((image.width * scale, image.height * scale), Image.LANCZOS)
    out = np.asarray(image.convert("RGBA")).copy()
    out[out[..., 3] == 0, :3] = 0
    return out


def screen_of(screen, height, width, scale=1):
    light = SCREENS[screen][0]
    return light(height, width, scale) if screen == "crease" else light(height, width)


def make(out_dir, only=None, screens=None, scale=1):
    """Writes the set (every subject scale times larger, 1 to 4); returns [(subject, screen,
    shot path, truth path)]."""
    if scale not in (1, 2, 3, 4):
        raise SystemExit(f"screen_truth_wide: the scale is 1, 2, 3 or 4, not {scale}")
    os.makedirs(out_dir, exist_ok=True)
    for asked, known, what in ((only, [s[0] for s in SUBJECTS], "subject"), (screens, list(SCREENS), "screen")):
        unknown = set(asked or ()) - set(known)
        if unknown:
            raise SystemExit(f"screen_truth_wide: no {what} named {', '.join(sorted(unknown))} "
                             f"(there are {', '.join(known)})")
    rows = []
    for name, _, build in SUBJECTS:
        if only and name not in only:
            continue
        truth = upscale(build(), scale)
        truth_path = os.path.join(out_dir, f"{name}.truth.png")
        Image.fromarray(truth, "RGBA").save(truth_path)
        for screen in SCREENS:
            if (screen not in screens) if screens else (screen in PURE):
                continue
            shot = small.over(truth, screen_of(screen, *truth.shape[:2], scale))
            shot_path = os.path.join(out_dir, f"{name}-{screen}.png")
            Image.fromarray(shot, "RGB").save(shot_path)
            rows.append((name, screen, shot_path, truth_path))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out_dir")
    parser.add_argument("--only", nargs="+", help="these subjects only")
    parser.add_argument("--screens", nargs="+", help="these screens only")
    parser.add_argument("--scale", type=int, default=1, help="every subject this many times larger (1-4)")
    args = parser.parse_args()
    for name, screen, shot, _ in make(args.out_dir, args.only, args.screens, args.scale):
        print(f"{name:10s} {screen:10s} {shot}")


if __name__ == "__main__":
    sys.exit(main())
