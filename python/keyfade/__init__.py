"""keyfade: colour key to alpha on numpy arrays and image files.

Every function takes the image first and the settings as keywords, and returns a new array
(or writes a new file), leaving its input as it was::

    import numpy as np, keyfade
    from PIL import Image
    rgba = keyfade.key(np.asarray(Image.open("in.png")), (0, 255, 0), type="hsv", invert=True)
    Image.fromarray(rgba).save("out.png")

The settings mean what keyfade-batch's options of the same names mean:

- ``key``: (r, g, b) or a list of them (up to 8; a pixel keeps the highest of their alphas,
  the first on a tie); ``pick=(x, y)`` or a list of them adds the mean colour of the
  ``sample`` x ``sample`` square there (clipped to the image) after them;
- ``type``: "rgb", "hsv", "h", "s", "v", "h-wrap", "hsv-wrap" or the full names
  ("RGB difference", ..., "HSV difference, wrapped");
- ``tolerance``: 1 to 255 (default 128), or "auto" to choose it from the image (see
  ``auto_tolerance``);
- ``curve``: the non-linear tolerance; ``invert``: 255 minus the keyed alpha;
- ``combine``: "replace", "multiply" or "min" with the image's own alpha (255 for RGB);
- ``unblend``, ``levels=(black, white)``, ``grow``, ``choke``, ``feather``: the matte's
  clean-up after combine;
- ``threads``: how many threads the engine uses; None (the default) is every core.

The engine runs without the GIL, so several threads may key at once.
"""

import os as _os

import numpy as _np

from keyfade import _arguments, _engine

__all__ = ["key", "alpha", "histogram", "auto_tolerance", "key_file", "halo"]


def _prepared(image, key, pick, sample, settings):
    """The image as an array and the request for it: the keys given, then the picked ones."""
    image = _np.asarray(image)
    keys, picks, sample = _arguments.keys_and_picks(key, pick, sample)
    keys += [_engine.pick(image, x, y, sample) for x, y in picks]
    return image, _arguments.request_of(keys, settings)


def key(image, key=None, *, pick=None, sample=1, threads=None, out=None, **settings):
    """The image's colours with the keyed alpha: a new H x W x 4 uint8 array.

    ``image`` is an H x W x 3 (RGB) or H x W x 4 (RGBA) uint8 array with any strides.
    Raises TypeError for another shape or dtype and ValueError for a setting out of its
    range. See the module's help for the settings.

    ``out``, a C-contiguous H x W x 4 uint8 array, takes the result instead of a new array
    (and is returned); the RGBA image itself as ``out`` is keyed in place.
    """
    image, request = _prepared(image, key, pick, sample, settings)
    if out is not None and out is not image and _np.may_share_memory(out, image):
        raise ValueError("out overlaps the image; give the image itself to key it in place, "
                         "or an array of its own")
    return _engine.key(request, image, _arguments.threads_of(threads), out)


def alpha(image, key=None, *, pick=None, sample=1, threads=None, **settings):
    """The keyed alpha alone: a new H x W uint8 array (what keyfade-batch --mask writes)."""
    image, request = _prepared(image, key, pick, sample, settings)
    return _engine.alpha(request, image, _arguments.threads_of(threads))


def histogram(image, key=None, *, pick=None, sample=1, threads=None, **settings):
    """How many pixels each tolerance keeps first: a new array of 256 uint64 counts, entry t
    the pixels whose alpha from the keys is above 0 from tolerance t on (entry 0 is 0).

    Only the keys, ``type`` and ``curve`` count; the steps after the keys do not change it.
    These are the first_kept column of ``keyfade-batch --histogram``.
    """
    image, request = _prepared(image, key, pick, sample, settings)
    return _engine.histogram(request, image, _arguments.threads_of(threads))


def _border(image, concatenate=_np.concatenate):
    """The image's outermost pixels, each once, as a 1 x N image: its first and last rows,
    then the columns between them (a dask array's, with dask's concatenate)."""
    height, width = image.shape[:2]
    parts = [image[0]]
    if height > 1:
        parts.append(image[height - 1])
    if height > 2:
        parts.append(image[1:height - 1, 0])
        if width > 1:
            parts.append(image[1:height - 1, width - 1])
    return concatenate(parts, axis=0)[None]


def auto_tolerance(image, key=None, *, pick=None, sample=1, threads=None, **settings):
    """The tolerance that ``tolerance="auto"`` chooses for the image: the image's border is
    taken to hold the screen, and Otsu's split of the pixels first kept above what the border
    holds (the subject and its soft edges) gives the tolerance in the gap between them."""
    image, request = _prepared(image, key, pick, sample, settings)
    threads = _arguments.threads_of(threads)
    counts = _engine.histogram(request, image, threads)
    border = _engine.histogram(request, _border(image), 1) if image.size else counts
    return _engine.gap_tolerance(counts, border)


def halo(**settings):
    """How many pixels around a tile its keying looks at: the overlap that tiles need for
    their results to equal the whole image's."""
    return _arguments.request_of((0, 0, 0), settings).halo()


def key_file(src, dst, key=None, *, pick=None, sample=1, mask=False, compression=6,
             threads=None, **settings):
    """Keys the image file ``src`` into ``dst``, byte for byte as ``keyfade-batch src -o dst``
    with the same options does.

    The output's format follows its extension (PNG, WebP and TIFF hold alpha; other formats
    need ``mask=True``); it is written to a temporary file and renamed, so a failure leaves
    no partial file. Raises OSError naming the file when it cannot be read or written.
    Returns what the reader noted about the input (such as reduced precision), in plain words.
    """
    how = _engine.FileOutput()
    keys, picks, how.sample = _arguments.keys_and_picks(key, pick, sample)
    how.picks = picks
    keys += [(0, 0, 0)] * len(picks)  # the picked colours, once the image is read
    how.mask = _arguments.flag("mask", mask)
    level = _arguments.whole_number("compression", compression)
    if not 0 <= level <= 9:
        raise ValueError(f"compression must be from 0 to 9, not {level}")
    how.compression = level
    how.threads = _arguments.threads_of(threads)
    request = _arguments.request_of(keys, settings)
    return _engine.key_file(request, _os.fspath(src), _os.fspath(dst), how)
