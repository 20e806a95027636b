"""Keying a paint layer: the function behind OK, and the one scripts call.

Krita 5.1's Python API writes pixels without an undo step, so the result goes on a new
layer, made before it joins the image and added above the original as one undoable step.
The original is hidden first, with Krita's own undoable action where it acts on that layer
alone: then Undo removes the new layer, and Undo again shows the original. (Hidden after the
add, the action could meet the new layer, which Krita makes active in its own time.)
"""

import keyfade

from keyfade_krita import layer_pixels

_TOGGLE_VISIBILITY = "toggle_layer_visibility"


class LayerProblem(ValueError):
    """The layer cannot be keyed; the message says why and what to convert to."""


def _krita():
    from krita import Krita  # only inside Krita
    return Krita.instance()


def keyed_pixels(document, node, **settings):
    """The layer's pixels over the canvas after keying, as an H x W x 4 array in Krita's order
    (B, G, R, A): inside the selection keyed with `keyfade.key`'s keywords, outside it as they
    were."""
    problem = layer_pixels.problem_of(document, node)
    if problem:
        raise LayerProblem(problem)
    if "channels" in settings:
        raise TypeError("key_layer takes no channels: the layer's order is Krita's own")
    width, height = layer_pixels.canvas_size(document)
    before = layer_pixels.read_bgra(node, width, height)
    after = keyfade.key(before, channels=layer_pixels.CHANNELS, **settings)
    return layer_pixels.through_selection(
        before, after, layer_pixels.read_selection(document, width, height))


def _acts_on_node_alone(document, node):
    """Whether Krita's visibility action would act on this node and no other: it acts on the
    layers selected in the active view, or on its active layer when none is."""
    krita = _krita()
    window = krita.activeWindow()
    view = window.activeView() if window is not None else None
    if view is None or view.document() != document or document.activeNode() != node:
        return False
    selected = view.selectedNodes() if hasattr(view, "selectedNodes") else []
    return all(other == node for other in selected)


def _hide(document, node):
    """Hides the original: with Krita's own undoable action when it acts on this node alone,
    otherwise directly."""
    action = _krita().action(_TOGGLE_VISIBILITY)
    if action is not None and _acts_on_node_alone(document, node):
        action.trigger()
        document.waitForDone()
        if not node.visible():
            return
    node.setVisible(False)


def key_layer(document, node, **settings):
    """Keys the paint layer `node` of `document` as the dialog's OK does, with the keywords of
    `keyfade.key` (key, pick, sample, type, tolerance, curve, invert, combine, unblend, levels,
    grow, choke, feather, screen, threads): the result, a new paint layer named after the
    original with " (keyed)", lies above it, and the original is hidden (two steps of Undo:
    the original hidden, the layer added). Only the selection is keyed where there is one.
    Returns the new layer once it holds the result.

    Raises LayerProblem (a ValueError) for a layer it cannot key, and keyfade's TypeError or
    ValueError for settings out of their ranges; the image is then unchanged.
    """
    result = keyed_pixels(document, node, **settings)
    width, height = layer_pixels.canvas_size(document)
    keyed = document.createNode(f"{node.name()} (keyed)", "paintlayer")
    # Written before the layer joins the image, so that adding it is the whole change.
    keyed.setPixelData(result.tobytes(), 0, 0, width, height)
    keyed.setOpacity(node.opacity())
    keyed.setBlendingMode(node.blendingMode())
    parent = node.parentNode()
    if parent is None:
        raise RuntimeError("The layer is not part of the image.")
    _hide(document, node)
    if not parent.addChildNode(keyed, node):
        node.setVisible(True)
        raise RuntimeError("Krita did not add the keyed layer.")
    document.waitForDone()
    return keyed
