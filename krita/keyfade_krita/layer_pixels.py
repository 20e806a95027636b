"""A paint layer's pixels as numpy arrays in RGBA order, and the result put back as a layer.

Krita holds 8-bit RGBA as B, G, R, A in memory; the keying engine reads R, G, B, A. The
reorder happens here, on the way in and on the way out, and nowhere else.
"""

import numpy as np

# Krita's colour model and depth ids, and what the refusal tells the user to choose.
RGBA = "RGBA"
U8 = "U8"
_CONVERT = ("Convert it with Image → Convert Image Color Space… to RGB/Alpha, "
            "8-bit integer/channel, or the layer with Layer → Convert → Convert Layer Color Space….")
_MODEL_NAMES = {"GRAYA": "greyscale", "CMYKA": "CMYK", "LABA": "L*a*b*", "XYZA": "XYZ",
                "YCbCrA": "YCbCr"}
_DEPTH_NAMES = {"U16": "16-bit", "F16": "16-bit float", "F32": "32-bit float",
                "F64": "64-bit float"}

# BGRA to RGBA and back is the same swap of the first and third byte of each pixel, done on
# whole pixels as 32-bit words (little-endian: the first byte is the lowest), which is several
# times quicker on a large layer than numpy's indexing by channel.
_KEPT = np.uint32(0xFF00FF00)
_LOW = np.uint32(0x000000FF)
_HIGH = np.uint32(0x00FF0000)


def swapped_red_blue(pixels):
    """A new H x W x 4 uint8 array: `pixels` (4 channels, uint8) with the first and third
    channel swapped."""
    pixels = np.ascontiguousarray(pixels)
    words = pixels.view(np.uint32)
    if np.little_endian:
        result = np.bitwise_and(words, _KEPT)
        moved = np.right_shift(words, 16)
        np.bitwise_and(moved, _LOW, out=moved)
        np.bitwise_or(result, moved, out=result)
        np.left_shift(words, 16, out=moved)
        np.bitwise_and(moved, _HIGH, out=moved)
        np.bitwise_or(result, moved, out=result)
        return result.view(np.uint8).reshape(pixels.shape)
    return np.ascontiguousarray(pixels[:, :, [2, 1, 0, 3]])


def problem_of(document, node):
    """Why the node cannot be keyed, in one or two sentences; empty when it can."""
    if document is None:
        return "Open an image first: Color key to alpha works on the active layer of an image."
    if node is None:
        return "Choose a layer first: Color key to alpha works on the active paint layer."
    if node.type() != "paintlayer":
        return ("Color key to alpha works on paint layers; the active layer is a "
                f"{node.type()}. Choose a paint layer, or convert this one with "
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


def read_rgba(node, width, height):
    """The node's pixels over the canvas, as a new H x W x 4 uint8 array in RGBA order."""
    data = node.pixelData(0, 0, width, height)
    bgra = np.frombuffer(data, dtype=np.uint8)
    if bgra.size != width * height * 4:
        raise RuntimeError("Krita gave fewer pixels than the layer holds.")
    return swapped_red_blue(bgra.reshape(height, width, 4))


def bgra_bytes(rgba):
    """The bytes that Krita's setPixelData takes for an RGBA array."""
    return swapped_red_blue(rgba).tobytes()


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
