"""A paint layer's pixels as numpy arrays, as Krita holds them, and the selection's amounts.

Krita holds 8-bit RGBA as B, G, R, A in memory. The arrays keep that order, and the keying
engine reads it as it is (keyfade's channels="bgr"); key colours stay red, green, blue.
"""

import numpy as np

# Krita's colour model and depth ids, and what the refusal tells the user to choose.
RGBA = "RGBA"
U8 = "U8"
_CONVERT = ("Convert it to RGB/Alpha, 8-bit integer/channel with Image → Convert Image "
            "Color Space… (or this layer alone with Layer → Convert → Convert Layer Color "
            "Space…).")
_MODEL_NAMES = {"GRAYA": "greyscale", "CMYKA": "CMYK", "LABA": "L*a*b*", "XYZA": "XYZ",
                "YCbCrA": "YCbCr"}
_DEPTH_NAMES = {"U16": "16-bit", "F16": "16-bit float", "F32": "32-bit float",
                "F64": "64-bit float"}

# Krita's node types, as a sentence names them.
_KIND_NAMES = {"grouplayer": "a group layer", "vectorlayer": "a vector layer",
               "filelayer": "a file layer", "filllayer": "a fill layer",
               "filterlayer": "a filter layer", "clonelayer": "a clone layer",
               "colorizemask": "a colorize mask", "transparencymask": "a transparency mask",
               "filtermask": "a filter mask", "transformmask": "a transform mask",
               "selectionmask": "a selection mask"}

# keyfade's name for Krita's channel order.
CHANNELS = "bgr"


def problem_of(document, node):
    """Why the node cannot be keyed, in one or two sentences; empty when it can."""
    if document is None:
        return "Open an image first: Color key to alpha works on the active layer of an image."
    if node is None:
        return "Choose a layer first: Color key to alpha works on the active paint layer."
    if node.type() != "paintlayer":
        kind = _KIND_NAMES.get(node.type(), node.type())
        return (f"Color key to alpha works on paint layers; the active layer is {kind}. "
                "Choose a paint layer, or convert this one with "
                "Layer → Convert → Convert to Paint Layer.")
    if node.locked():
        return "The active layer is locked. Unlock it in the Layers docker first."
    model, depth = node.colorModel(), node.colorDepth()
    if model != RGBA or depth != U8:
        what = []
        if model != RGBA:
            what.append(_MODEL_NAMES.get(model, model))
        if depth != U8:
            what.append(_DEPTH_NAMES.get(depth, depth))
        return (f"Color key to alpha works on 8-bit RGBA layers; this layer is "
                f"{' '.join(what)}. {_CONVERT}")
    if document.width() <= 0 or document.height() <= 0:
        return "The image is empty."
    return ""


def canvas_size(document):
    return document.width(), document.height()


def read_bgra(node, width, height):
    """The node's pixels over the canvas: a read-only H x W x 4 uint8 array over Krita's own
    bytes, in its order (B, G, R, A)."""
    data = node.pixelData(0, 0, width, height)
    bgra = np.frombuffer(data, dtype=np.uint8)
    if bgra.size != width * height * 4:
        raise RuntimeError("Krita gave fewer pixels than the layer holds.")
    return bgra.reshape(height, width, 4)


def read_selection(document, width, height):
    """The selection's amounts over the canvas (H x W uint8), or None without a selection."""
    selection = document.selection()
    if selection is None or selection.width() <= 0 or selection.height() <= 0:
        return None
    amounts = np.frombuffer(selection.pixelData(0, 0, width, height), dtype=np.uint8)
    if amounts.size != width * height:
        return None
    return amounts.reshape(height, width)


def through_selection(before, after, amounts):
    """`after` where the selection is full, `before` where it is empty, and the mix of the two
    by the selection's amount between (rounded to the nearest byte)."""
    if amounts is None:
        return after
    full = amounts == 255
    if full.all():
        return after
    result = np.where(full[:, :, None], after, before)
    partly = (amounts > 0) & ~full
    if partly.any():
        weight = amounts[partly].astype(np.uint32)[:, None]
        mixed = (after[partly].astype(np.uint32) * weight
                 + before[partly].astype(np.uint32) * (255 - weight) + 127) // 255
        result[partly] = mixed.astype(np.uint8)
    return result
