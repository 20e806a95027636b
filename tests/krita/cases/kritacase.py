"""What the Krita test cases share: opening images, reading layers in RGBA order, running
keyfade-batch on the same pixels, reading a message box, and waiting for Krita with a bound."""

import os
import subprocess
import time

import numpy as np
from krita import Krita
from PyQt5.QtCore import QTimer
from PyQt5.QtGui import QImage
from PyQt5.QtWidgets import QApplication, QMessageBox

WORK = os.environ["KEYFADE_KRITA_WORK"]
BATCH = os.environ["KEYFADE_BATCH"]
SOURCE = os.environ["KEYFADE_SOURCE_DIR"]


def settle(seconds=0.3):
    """Lets Krita run its events for a while (for the view and the layers docker)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        QApplication.processEvents()
        time.sleep(0.01)


def wait_for(condition, what, seconds=20.0):
    end = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > end:
            raise AssertionError(f"timed out waiting for {what}")
        QApplication.processEvents()
        time.sleep(0.02)


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def message_box_text(press):
    """Runs press() and returns the text of the message box it shows (closing it)."""
    seen = []

    def close_box():
        box = QApplication.activeModalWidget()
        if isinstance(box, QMessageBox):
            seen.append(box.text())
            box.done(0)
        else:
            QTimer.singleShot(100, close_box)
    QTimer.singleShot(100, close_box)
    press()
    settle(0.2)
    return seen[0] if seen else None


def test_png(name="subject.png"):
    """A 160 x 120 RGBA PNG: the bundled photo's corner with a green screen on its left and
    top, soft edges between, and alpha falling off in its bottom rows (for combine)."""
    path = os.path.join(WORK, name)
    photo = QImage(os.path.join(SOURCE, "assets", "coffee.png")).convertToFormat(
        QImage.Format_RGBA8888)
    width, height = 160, 120
    bits = photo.constBits()
    bits.setsize(photo.sizeInBytes())
    rows = np.frombuffer(bits, np.uint8).reshape(photo.height(), photo.bytesPerLine())
    rgba = np.array(rows[200:200 + height, 4 * 300:4 * (300 + width)]).reshape(height, width, 4)
    ys, xs = np.mgrid[0:height, 0:width]
    screen = np.clip((60 - np.minimum(xs, ys * 1.5)) / 20.0, 0.0, 1.0)[:, :, None]
    green = np.array([40, 200, 70, 255], np.float64)
    rgba = (rgba * (1 - screen) + green * screen + 0.5).astype(np.uint8)
    rgba[100:, :, 3] = np.linspace(255, 40, width).astype(np.uint8)[None, :]
    image = QImage(rgba.data, width, height, 4 * width, QImage.Format_RGBA8888)
    check(image.save(path), f"could not write {path}")
    return path


def open_image(path):
    """Opens the image in a view of Krita's window and makes it the active document."""
    krita = Krita.instance()
    document = krita.openDocument(path)
    check(document is not None, f"Krita did not open {path}")
    window = krita.activeWindow()
    check(window is not None, "Krita has no window")
    window.addView(document)
    wait_for(lambda: krita.activeDocument() == document, "the document's view")
    document.waitForDone()
    settle()
    return document


def new_document(model, depth, name, width=32, height=24):
    krita = Krita.instance()
    document = krita.createDocument(width, height, name, model, depth, "", 72.0)
    krita.activeWindow().addView(document)
    wait_for(lambda: krita.activeDocument() == document, "the new document's view")
    settle()
    return document


def rgba_of(node, document):
    data = node.pixelData(0, 0, document.width(), document.height())
    bgra = np.frombuffer(data, np.uint8).reshape(document.height(), document.width(), 4)
    return bgra[:, :, [2, 1, 0, 3]]


def batch_options(settings):
    """keyfade-batch's options for keyfade.key's keywords."""
    options = []
    keys = settings.get("key", [])
    if keys and not isinstance(keys[0], (tuple, list)):
        keys = [keys]
    for key in keys:
        options += ["--key", ",".join(map(str, key))]
    picks = settings.get("pick", [])
    if picks and not isinstance(picks[0], (tuple, list)):
        picks = [picks]
    for pick in picks:
        options += ["--pick", ",".join(map(str, pick))]
    for name, value in settings.items():
        if name in ("key", "pick"):
            continue
        if isinstance(value, bool):
            if value:
                options.append(f"--{name}")
        elif name == "levels":
            options += ["--levels", f"{value[0]},{value[1]}"]
        else:
            options += [f"--{name}", str(value)]
    return options


def batch_key(rgba, settings):
    """keyfade-batch --raw on the pixels, with the options for the keywords."""
    height, width = rgba.shape[:2]
    done = subprocess.run([BATCH, "--raw", f"{width}x{height}", *batch_options(settings)],
                          input=np.ascontiguousarray(rgba).tobytes(), capture_output=True,
                          timeout=60, check=False)
    check(done.returncode == 0, f"keyfade-batch failed: {done.stderr.decode()}")
    return np.frombuffer(done.stdout, np.uint8).reshape(height, width, 4)


def layer_names(document):
    """The image's layers, bottom up, with their visibility (not the selection's mask)."""
    return [(n.name(), n.visible()) for n in document.rootNode().childNodes()
            if n.type() != "selectionmask"]


def undo(document, times=1, until=None, what="Undo"):
    """Krita's Undo, `times` over; then waits (bounded) for until() where it is given."""
    for _ in range(times):
        Krita.instance().action("edit_undo").trigger()
        document.waitForDone()
        settle(0.1)
    if until is not None:
        wait_for(until, what, seconds=10.0)
