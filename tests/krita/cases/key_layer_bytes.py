"""key_layer on a PNG opened in Krita gives keyfade-batch's bytes on the layer's pixels, for a
few rows of settings; the original is kept, hidden, below the result, and Undo goes back."""

import numpy as np
from krita import Selection

import keyfade_krita
from kritacase import batch_key, check, layer_names, open_image, rgba_of, test_png, undo

ROWS = [
    ("one key", {"key": (40, 200, 70), "type": "hsv", "tolerance": 200, "invert": True}),
    ("several keys and the matte",
     {"key": [(40, 200, 70), (60, 180, 90), (20, 220, 60)], "tolerance": 90, "curve": True,
      "invert": True, "combine": "multiply", "unblend": 4, "levels": (10, 240), "grow": 1,
      "choke": 2, "feather": 2}),
    ("a pick and auto tolerance",
     {"pick": (3, 3), "sample": 5, "type": "rgb", "tolerance": "auto", "invert": True,
      "combine": "min"}),
    ("the screen key", {"screen": True, "key": (40, 200, 70), "levels": (5, 250)}),
    ("the screen key finding the screen", {"screen": True, "tolerance": 150}),
]


def key_and_compare(document, node, name, settings, selection=None):
    original = rgba_of(node, document).copy()
    expected = batch_key(original, settings)
    if selection is not None:
        x, y, w, h = selection
        inside = np.zeros(original.shape[:2], bool)
        inside[y:y + h, x:x + w] = True
        expected = np.where(inside[:, :, None], expected, original)
    keyed = keyfade_krita.key_layer(document, node, **settings)
    got = rgba_of(keyed, document)
    wrong = np.argwhere((got != expected).any(axis=2))
    check(wrong.size == 0, f"{name}: {len(wrong)} pixels differ from keyfade-batch, first at "
          f"{wrong[:1].tolist()}: {got[tuple(wrong[0])] if wrong.size else ''} against "
          f"{expected[tuple(wrong[0])] if wrong.size else ''}")
    check(not np.array_equal(got, original), f"{name}: nothing was keyed")
    # The result above the original, which is hidden and unchanged.
    check(layer_names(document) == [(node.name(), False), (keyed.name(), True)],
          f"{name}: the layers are {layer_names(document)}")
    check(keyed.name() == f"{node.name()} (keyed)", f"{name}: the new layer is {keyed.name()}")
    check(np.array_equal(rgba_of(node, document), original), f"{name}: the original changed")
    # Undo goes back to the original alone, visible.
    # Undo removes the new layer, and Undo again shows the original.
    undo(document, until=lambda: layer_names(document) == [(node.name(), False)],
         what=f"{name}: the new layer gone after Undo")
    undo(document, until=lambda: layer_names(document) == [(node.name(), True)],
         what=f"{name}: the original shown after a second Undo")


def opened(path):
    """The image opened afresh, and its layer: each row starts from a new view, whose active
    layer is the image's own (after an Undo, Krita's may still name the removed layer)."""
    document = open_image(path)
    node = document.activeNode()
    check(node is not None and node.type() == "paintlayer", "no paint layer after opening")
    return document, node


def run():
    path = test_png()
    for name, settings in ROWS:
        document, node = opened(path)
        key_and_compare(document, node, name, settings)

    # Only the selection is keyed; the steps that look at neighbours see around it.
    document, node = opened(path)
    rect = (20, 10, 90, 70)
    selection = Selection()
    selection.select(*rect, 255)
    document.setSelection(selection)
    document.waitForDone()
    key_and_compare(document, node, "a selection",
                    {"key": (40, 200, 70), "tolerance": 150, "invert": True, "feather": 3},
                    selection=rect)
