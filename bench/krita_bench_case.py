"""The Krita benchmark's case, run inside Krita by bench/krita_vs_color_to_alpha: OK's work
(key_layer) beside Krita's own Color to Alpha on the same 24 MP layer, rounds interleaved in
one running Krita, and the dialog's preview updates on that layer."""

import os
import statistics
import time

import numpy as np
from krita import Krita

import keyfade_krita
from keyfade_krita import dialog_values
from keyfade_krita.key_dialog import KeyDialog
from kritacase import check, layer_names, settle, undo

WIDTH, HEIGHT = 6000, 4000
ROUNDS = int(os.environ.get("KEYFADE_BENCH_ROUNDS", "3"))
# Krita's filter keys white with threshold 100 by default; OK keys the same.
SETTINGS = {"key": (255, 255, 255), "tolerance": 100}


def photo_like():
    """A 24 MP layer with gradients and noise, so that no two rows are alike."""
    rng = np.random.default_rng(7)
    ys, xs = np.mgrid[0:HEIGHT, 0:WIDTH].astype(np.float32)
    bgra = np.empty((HEIGHT, WIDTH, 4), np.uint8)
    bgra[:, :, 0] = (xs * 255 / WIDTH).astype(np.uint8)
    bgra[:, :, 1] = (ys * 255 / HEIGHT).astype(np.uint8)
    bgra[:, :, 2] = rng.integers(0, 256, (HEIGHT, WIDTH), dtype=np.uint8)
    bgra[:, :, 3] = 255
    return bgra


def timed(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def run():
    krita = Krita.instance()
    document = krita.createDocument(WIDTH, HEIGHT, "bench", "RGBA", "U8", "", 72.0)
    krita.activeWindow().addView(document)
    settle(1.0)
    node = document.activeNode()
    node.setPixelData(photo_like().tobytes(), 0, 0, WIDTH, HEIGHT)
    document.refreshProjection()
    document.waitForDone()
    settle(0.5)
    original = bytes(node.pixelData(0, 0, WIDTH, HEIGHT))

    color_to_alpha = krita.filter("colortoalpha")
    check(color_to_alpha is not None, "Krita has no Color to Alpha filter")

    def krita_filter():
        # As Filter → Colors → Color to Alpha… applies it: a stroke, one step of Undo.
        color_to_alpha.startFilter(node, 0, 0, WIDTH, HEIGHT)
        document.waitForDone()

    def ok():
        keyfade_krita.key_layer(document, node, **SETTINGS)

    ours, theirs = [], []
    for _ in range(ROUNDS):
        theirs.append(timed(krita_filter))
        undo(document)
        check(bytes(node.pixelData(0, 0, 64, 1)) == original[:256], "Undo left the filter's work")
        ours.append(timed(ok))
        undo(document, 2)
        check(len(layer_names(document)) == 1, f"Undo left {layer_names(document)}")
    ok_s, filter_s = statistics.median(ours), statistics.median(theirs)
    print(f"24 MP layer, median of {ROUNDS} rounds:")
    print(f"  Krita's Color to Alpha (startFilter + waitForDone): {filter_s * 1000:8.1f} ms")
    print(f"  keyfade OK (key_layer: read, key, new layer, hide): {ok_s * 1000:8.1f} ms")
    print(f"  ratio OK / Color to Alpha: {ok_s / filter_s:.2f}")
    screen = []
    for _ in range(ROUNDS):
        screen.append(timed(lambda: keyfade_krita.key_layer(document, node, screen=True,
                                                            key=(40, 200, 70))))
        undo(document, 2)
    print(f"  keyfade OK with the screen key: {statistics.median(screen) * 1000:8.1f} ms")

    start = time.perf_counter()
    dialog = KeyDialog(document, node)
    opened = time.perf_counter() - start
    dialog.show()
    settle(0.5)
    updates, keyed = [], []
    for tolerance in range(60, 260, 10):
        start = time.perf_counter()
        dialog.tolerance.setValue(min(tolerance, 255))
        dialog.preview.repaint()  # the update as far as the screen: keyed and painted
        updates.append(time.perf_counter() - start)
        keyed.append(dialog.preview.last_update_ms)
    dialog.unblend_on.setChecked(True)
    dialog.feather.setValue(4)
    matte = []
    for grow in range(0, 8):
        start = time.perf_counter()
        dialog.grow.setValue(grow)
        dialog.preview.repaint()
        matte.append(time.perf_counter() - start)
    dialog.type.setCurrentIndex(dialog_values.SCREEN_TYPE)
    screened = []
    for tolerance in range(60, 260, 20):
        start = time.perf_counter()
        dialog.tolerance.setValue(min(tolerance, 255))
        dialog.preview.repaint()
        screened.append(time.perf_counter() - start)
    shape = dialog.preview.source.shape
    print(f"dialog on the 24 MP layer: opens in {opened * 1000:.0f} ms; preview {shape[1]}x{shape[0]}")
    print(f"  preview update, tolerance (median / max): {statistics.median(updates) * 1000:.1f} / "
          f"{max(updates) * 1000:.1f} ms (keying alone {statistics.median(keyed):.1f} ms)")
    print(f"  preview update with unblend and feather (median / max): "
          f"{statistics.median(matte) * 1000:.1f} / {max(matte) * 1000:.1f} ms")
    dialog.deleteLater()
    settle(0.2)
    print(f"  preview update with the screen key (median / max): "
          f"{statistics.median(screened) * 1000:.1f} / {max(screened) * 1000:.1f} ms")
    dialog.close()
