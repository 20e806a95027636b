"""keyfade for Krita: Filter → Color key to alpha… on the active paint layer, and
key_layer() for scripts. The keying is the keyfade package's; this plug-in reads and writes
the layer and shows the dialog."""

from keyfade_krita.key_layer import LayerProblem, key_layer, keyed_pixels
from keyfade_krita.layer_pixels import problem_of

__all__ = ["key_layer", "keyed_pixels", "problem_of", "LayerProblem"]

try:
    from krita import Krita
except ImportError:  # imported outside Krita, as the tests of its pure parts do
    Krita = None

if Krita is not None:
    from keyfade_krita.extension import register
    register(Krita.instance())
