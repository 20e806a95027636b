"""Colour key to alpha for numpy arrays and image files.

keyfade gives an image an alpha channel from how far each pixel's colour lies from one or
more key colours: 255 at a key colour, falling towards 0 the further a colour lies from it.
With ``invert=True`` the key colour is removed instead, as for a green screen. The bytes are
those of the ``keyfade-batch`` command-line tool for the same settings.

Functions
---------
key             the image's colours with the keyed alpha, H x W x 4
alpha           the keyed alpha alone, H x W
histogram       how many pixels each tolerance keeps first
auto_tolerance  the tolerance that ``tolerance="auto"`` chooses
halo            how far around a tile its keying looks
key_file        an image file keyed into another
picked_key      the key colour that ``pick`` takes from an image

Images are numpy arrays (or anything ``numpy.asarray`` takes, such as a PIL image in mode
"RGB" or "RGBA") of uint8, H x W x 3 or H x W x 4, with any strides; they are never changed.
The channels are RGB(A), or BGR(A) with ``channels="bgr"``, as OpenCV holds images. ``key``
and ``alpha`` also take a stack of frames, N x H x W x 3 or 4, keyed in one call.

The engine runs without the GIL, so several threads may key at once; ``keyfade.dask``
keys large arrays block by block and many files across a Dask cluster.

Examples
--------
>>> import numpy as np, keyfade
>>> from PIL import Image
>>> photo = np.asarray(Image.open("screen.jpg").convert("RGB"))
>>> cut = keyfade.key(photo, (40, 170, 60), type="hsv", invert=True)
>>> Image.fromarray(cut).save("cut.png")
>>> matte = keyfade.alpha(photo, pick=(10, 10), sample=5, invert=True)

OpenCV's arrays, keyed in their own channel order:

>>> import cv2
>>> frame = cv2.imread("screen.png")                      # H x W x 3, BGR
>>> cut = keyfade.key(frame, (40, 170, 60), channels="bgr", invert=True)   # BGRA
>>> cv2.imwrite("cut.png", cut)
"""

import os as _os
from typing import Any as _Any
from typing import List as _List
from typing import Optional as _Optional
from typing import Union as _Union


from keyfade import _arguments
from keyfade import _engine  # type: ignore[attr-defined]  # compiled, without stubs
from keyfade._typing import ByteArray, Colour, Counts, Keys, Picks, Point

__all__ = ["key", "alpha", "histogram", "auto_tolerance", "key_file", "halo", "picked_key"]

#: The version of keyfade, the same as ``keyfade-batch --version`` gives.
__version__: str = _engine.VERSION

_PathLike = _Union[str, "_os.PathLike[str]"]


def _prepared(image, key, pick, sample, channels, threads, settings, stacks=True):
    """The image as an array, the request for it (the keys given, then the picked ones), the
    channel order and the engine's thread count. A stack of frames takes its picks, and the
    tolerance "auto" chooses, from its first frame, as ``keyfade-batch --raw`` does."""
    image = _arguments.image_array(image, stacks)
    order = _arguments.channel_order(channels)
    threads = _arguments.threads_of(threads)
    screen = _arguments.screen_of(settings)
    keys, picks, sample = _arguments.keys_and_picks(key, pick, sample, screen)
    first = image if image.ndim == 3 else image[0] if len(image) else None
    if picks and first is None:
        raise ValueError("a pick needs a frame, and the stack has none")
    keys += [_engine.pick(first, x, y, sample, order) for x, y in picks]
    if screen and not keys and image.ndim == 4 and first is not None:
        # A stack's screen colour is its first frame's, for every frame, so that it cannot
        # flicker; the plate follows every frame.
        keys = [_engine.screen_colour(first, order)]
    request = _arguments.request_of(keys, settings)
    if image.ndim == 4 and request.auto_tolerance and first is not None:
        request.tolerance = _chosen_tolerance(request, first, threads, order)
        request.auto_tolerance = False
    return image, request, order, threads


def _chosen_tolerance(request, image, threads, order):
    """The tolerance that "auto" chooses for one image: from its histogram, above what its
    border holds."""
    counts = _engine.histogram(request, image, threads, order)
    border = _engine.histogram(request, _border(image), 1, order) if image.size else counts
    return _engine.gap_tolerance(counts, border)


@_arguments.documented
def key(image: _Any, key: _Optional[Keys] = None, *, pick: _Optional[Picks] = None,
        sample: int = 1, channels: str = "rgb", threads: _Optional[int] = None,
        out: _Optional[ByteArray] = None, **settings: _Any) -> ByteArray:
    """Key an image: its colours with the keyed alpha.

    Parameters
    ----------
    image : array_like of uint8
        H x W x 3 or H x W x 4 (its own alpha is what ``combine`` meets), with any strides,
        or a stack of such frames, N x H x W x 3 or 4. It is not changed.
    key : (r, g, b) or list of (r, g, b), optional
        The key colours, each channel 0 to 255, always in red, green, blue order; up to 8 in
        all with the picked ones. A pixel takes the highest alpha of the keys (the first wins
        a tie).
    pick : (x, y) or list of (x, y), optional
        Adds the mean colour of the ``sample`` x ``sample`` square around each pixel (clipped
        to the image) as a key, after the given ones; a stack's picks read its first frame.
    <sample>
    channels : {"rgb", "bgr"}, default "rgb"
        The order of the image's colour channels; "bgr" for OpenCV's arrays, whose result is
        BGRA.
    threads : int, optional
        How many threads the engine uses; every core by default.
    out : ndarray, optional
        A C-contiguous array of the result's shape and uint8 that takes the result instead
        of a new one. The RGBA image itself as ``out`` is keyed in place.
    <settings>

    Returns
    -------
    ndarray of uint8
        H x W x 4 (N x H x W x 4 for a stack): the colours in the image's channel order and
        the keyed alpha last; ``out`` when given.

    Raises
    ------
    TypeError
        For an image, ``out`` or a setting of the wrong type, shape or dtype, or an unknown
        keyword.
    ValueError
        For a setting out of its range, settings that contradict each other, a pick outside
        the image, or an ``out`` that overlaps the image.

    See Also
    --------
    alpha : the keyed alpha alone.
    auto_tolerance : the tolerance that ``tolerance="auto"`` chooses.

    Notes
    -----
    The steps run in this order: each key's alpha, the highest of them, invert, combine,
    unblend, levels, grow, choke, feather. A stack of frames is keyed frame after frame with
    one keyer, which allocates for the first only; its picks and its tolerance "auto" are
    taken from the first frame, for every frame, as ``keyfade-batch --raw`` does.

    Examples
    --------
    >>> cut = keyfade.key(photo, (40, 170, 60), invert=True, unblend=4, feather=1)
    >>> keyfade.key(rgba, (0, 0, 0), out=rgba)        # keyed in place
    """
    image, request, order, threads = _prepared(image, key, pick, sample, channels, threads,
                                               settings)
    return _engine.key(request, image, threads, _arguments.target_array(out, image), order)


@_arguments.documented
def alpha(image: _Any, key: _Optional[Keys] = None, *, pick: _Optional[Picks] = None,
          sample: int = 1, channels: str = "rgb", threads: _Optional[int] = None,
          out: _Optional[ByteArray] = None, **settings: _Any) -> ByteArray:
    """The keyed alpha alone, what ``keyfade-batch --mask`` writes.

    Parameters
    ----------
    image : array_like of uint8
        H x W x 3 or H x W x 4, with any strides, or a stack of such frames, N x H x W x 3
        or 4. It is not changed.
    key, pick, sample, channels, threads
        As for `key`.
    out : ndarray, optional
        A C-contiguous H x W (or N x H x W) array of uint8 apart from the image that takes
        the result instead of a new one.
    <settings>

    Returns
    -------
    ndarray of uint8
        H x W (N x H x W for a stack); ``out`` when given.

    Raises
    ------
    TypeError, ValueError
        As for `key`.
    """
    image, request, order, threads = _prepared(image, key, pick, sample, channels, threads,
                                               settings)
    return _engine.alpha(request, image, threads, _arguments.target_array(out, image), order)


@_arguments.documented
def histogram(image: _Any, key: _Optional[Keys] = None, *, pick: _Optional[Picks] = None,
              sample: int = 1, channels: str = "rgb", threads: _Optional[int] = None,
              **settings: _Any) -> Counts:
    """How many pixels each tolerance keeps first.

    Entry t counts the pixels whose alpha from the keys is above 0 from tolerance t on, the
    ``first_kept`` column of ``keyfade-batch --histogram``. Only the keys, ``type`` and
    ``curve`` count; the steps after the keys do not change it.

    Parameters
    ----------
    image : array_like of uint8
        H x W x 3 or H x W x 4, with any strides.
    key, pick, sample, channels, threads
        As for `key`.
    <settings>

    Returns
    -------
    ndarray of uint64
        256 counts; entry 0 is always 0.

    Raises
    ------
    TypeError, ValueError
        As for `key`.
    """
    image, request, order, threads = _prepared(image, key, pick, sample, channels, threads,
                                               settings, stacks=False)
    return _engine.histogram(request, image, threads, order)


@_arguments.documented
def auto_tolerance(image: _Any, key: _Optional[Keys] = None, *, pick: _Optional[Picks] = None,
                   sample: int = 1, channels: str = "rgb", threads: _Optional[int] = None,
                   **settings: _Any) -> int:
    """The tolerance that ``tolerance="auto"`` chooses for the image.

    The image's border is taken to hold the screen: the screen reaches as far as the run of
    the border's first kept tolerances round their median, and Otsu's split of the pixels
    first kept beyond that parts the soft edges from the subject; the tolerance is the top
    of the gap below the subject, just under the first tolerance above the split that holds
    1 in 20 of the subject's pixels. ``keyfade-batch --tolerance auto`` prints the same.

    Parameters
    ----------
    image : array_like of uint8
        H x W x 3 or H x W x 4, with any strides.
    key, pick, sample, channels, threads
        As for `key`.
    <settings>

    Returns
    -------
    int
        A tolerance <tolerance range>.

    Raises
    ------
    TypeError, ValueError
        As for `key`.
    """
    image, request, order, threads = _prepared(image, key, pick, sample, channels, threads,
                                               settings, stacks=False)
    return _chosen_tolerance(request, image, threads, order)


@_arguments.documented
def picked_key(image: _Any, pick: Point, *, sample: int = 1, channels: str = "rgb") -> Colour:
    """The key colour that ``pick`` takes: the mean colour of the ``sample`` x ``sample``
    square around a pixel, clipped to the image.

    It is the key that ``keyfade-batch --pick X,Y --sample N`` keys with, so that a dialog
    can show the colour a click picks, or pick once and key many frames with it.

    Parameters
    ----------
    image : array_like of uint8
        H x W x 3 or H x W x 4, with any strides; its alpha does not count.
    pick : (x, y)
        The pixel at the square's centre, x from the left and y from the top, inside the
        image.
    <sample>
    channels : {"rgb", "bgr"}, default "rgb"
        The order of the image's colour channels; "bgr" for OpenCV's arrays and Krita's
        layers. The colour comes back in red, green, blue order either way.

    Returns
    -------
    (r, g, b)
        Each channel the square's mean, rounded to the nearest whole number (halves to
        even), 0 to 255.

    Raises
    ------
    TypeError
        For an image of the wrong type, shape or dtype, or a pick that is not (x, y) of
        whole numbers.
    ValueError
        For a pick outside the image, a ``sample`` out of its range, or ``channels``
        other than "rgb" or "bgr".

    Examples
    --------
    >>> screen = keyfade.picked_key(photo, (10, 10), sample=5)        # (r, g, b)
    >>> cut = keyfade.key(photo, screen, invert=True)
    """
    image = _arguments.image_array(image, stacks=False)
    order = _arguments.channel_order(channels)
    x, y = _arguments.pick_of(pick, several=False)
    red, green, blue = _engine.pick(image, x, y, _arguments.sample_of(sample), order)
    return int(red), int(green), int(blue)


def _border(image, concatenate=None):
    """The image's outermost pixels, each once, as a 1 x N image: its first and last rows,
    then the columns between them (a dask array's, with dask's concatenate)."""
    if concatenate is None:
        import numpy

        concatenate = numpy.concatenate
    height, width = image.shape[:2]
    parts = [image[0]]
    if height > 1:
        parts.append(image[height - 1])
    if height > 2:
        parts.append(image[1:height - 1, 0])
        if width > 1:
            parts.append(image[1:height - 1, width - 1])
    return concatenate(parts, axis=0)[None]


@_arguments.documented
def halo(**settings: _Any) -> int:
    """How many pixels around a tile its keying looks at.

    Tiles keyed with this much of their neighbours (and the image's own border treated as
    the whole image treats it) give the bytes of the whole image; 0 when each pixel stands
    alone.

    Parameters
    ----------
    <settings>

    Returns
    -------
    int
        The overlap in pixels on each side.
    """
    return _arguments.request_of((0, 0, 0), settings).halo()


@_arguments.documented
def key_file(src: _PathLike, dst: _PathLike, key: _Optional[Keys] = None, *,
             pick: _Optional[Picks] = None, sample: int = 1, mask: bool = False,
             compression: int = _arguments.default("compression"), threads: _Optional[int] = None,
             **settings: _Any) -> _List[str]:
    """Key the image file ``src`` into ``dst``, byte for byte as ``keyfade-batch src -o dst``.

    The output's format follows its extension: PNG, WebP (lossless) and TIFF hold alpha;
    other formats, such as JPEG, need ``mask=True``. It is written to a temporary file and
    renamed, so a failure leaves no partial file.

    Parameters
    ----------
    src, dst : str or os.PathLike
        The input and the output file.
    key, pick, sample, threads
        As for `key`; picks read the input once it is read.
    <mask>
    <compression>
    <settings>

    Returns
    -------
    list of str
        What the reader noted about the input (such as reduced precision), in plain words.

    Raises
    ------
    OSError
        Naming the file that cannot be read or written, with the system's error number in
        ``errno`` where there is one (FileNotFoundError, PermissionError, and ``errno.ENOSPC``
        for a full disk).
    TypeError, ValueError
        As for `key`, and ValueError for an output format that cannot hold the result.
    """
    how = _engine.FileOutput()
    keys, picks, how.sample = _arguments.keys_and_picks(key, pick, sample,
                                                        _arguments.screen_of(settings))
    how.picks = picks
    keys += [(0, 0, 0)] * len(picks)  # the picked colours, once the image is read
    how.mask = _arguments.flag("mask", mask)
    how.compression = _arguments.compression_of(compression)
    how.threads = _arguments.threads_of(threads)
    request = _arguments.request_of(keys, settings)
    return _engine.key_file(request, _os.fspath(src), _os.fspath(dst), how)
