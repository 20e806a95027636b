"""keyfade on Dask: large arrays keyed block by block, and many files across a cluster.

Functions
---------
key             a dask array keyed as ``keyfade.key`` keys the whole image, lazily
auto_tolerance  the tolerance that ``tolerance="auto"`` chooses for a whole dask array
key_files       image files keyed into PNGs, one task a file

With a ``distributed.Client`` (the default one, or one made current with
``client.as_current()``), they run on its cluster; each worker needs the keyfade package
installed and, for files, the same paths. Without one, they run on this machine's threads.
"""

import functools
import os
from typing import Any, Dict, List, Optional, Sequence, Union

import dask
import dask.array as da
import dask.bag as db
import numpy as np

import keyfade
from keyfade import _arguments
from keyfade._typing import Keys, Picks

__all__ = ["key", "key_files", "auto_tolerance"]

_PathLike = Union[str, "os.PathLike[str]"]


def _client():
    """The distributed Client that is current here (as_current's, or the default), if any."""
    try:
        from distributed import get_client
    except ImportError:
        return None
    try:
        return get_client()
    except ValueError:
        return None


def _compute(collection):
    """Computes on the scheduler the caller chose: a scheduler set in dask's configuration,
    else the current Client, else this machine's threads. A bag's own default is a pool of
    processes; the engine leaves the GIL, so threads do as well without starting any."""
    if dask.config.get("scheduler", None) is not None:
        return collection.compute()
    client = _client()
    return collection.compute(scheduler=client if client is not None else "threads")


def _checked(array):
    array = da.asarray(array)
    if array.ndim != 3 or array.shape[2] not in (3, 4):
        raise TypeError(f"the array must be H x W x 3 or H x W x 4, not {array.shape}")
    if array.dtype != np.uint8:
        raise TypeError(f"the array must be of uint8, not {array.dtype}")
    return array


def _opaque_alpha(array):
    """An RGB dask array with an alpha of 255 added, chunked as the array is."""
    alpha = da.full(array.shape[:2] + (1,), 255, dtype=np.uint8,
                    chunks=array.chunks[:2] + ((1,),))
    return da.concatenate([array, alpha], axis=2)


def _picked_key(array, pick, sample, order):
    """The mean colour around a pick, read from the few rows and columns of the square that
    the engine says it covers."""
    x, y = pick
    height, width = array.shape[:2]
    top, bottom, left, right = keyfade._engine.picked_square(width, height, x, y, sample)
    block = _compute(array[top:bottom, left:right])
    return keyfade._engine.pick(block, x - left, y - top, sample, order)


def _keys_of(array, key, pick, sample, order, screen=False):
    """The given keys, then the picked ones, as colours."""
    keys, picks, sample = _arguments.keys_and_picks(key, pick, sample, screen)
    return keys + [_picked_key(array, p, sample, order) for p in picks]


def _key_block(block, keys, channels, threads, settings):
    return keyfade.key(block, keys, channels=channels, threads=threads, **settings)


def _block_histogram(block, keys, channels, threads, settings):
    return keyfade.histogram(block, keys, channels=channels, threads=threads, **settings)


def _summed(counts):
    return np.sum(counts, axis=0, dtype=np.uint64)


def _whole_tolerance(array, keys, channels, threads, settings):
    """The whole image's auto tolerance: the blocks' histograms summed, and the whole array's
    border, chosen from as keyfade.auto_tolerance chooses from one image's."""
    parts = [dask.delayed(_block_histogram)(block, keys, channels, threads, settings)
             for block in array.to_delayed().ravel()]
    if array.size == 0:
        counts = _compute(dask.delayed(_summed)(parts))
        return keyfade._engine.gap_tolerance(counts, counts)
    border = dask.delayed(_block_histogram)(keyfade._border(array, da.concatenate), keys,
                                            channels, 1, settings)
    counts, border = _compute(dask.delayed(_summed)(parts)), _compute(border)
    return keyfade._engine.gap_tolerance(counts, border)


@_arguments.documented
def auto_tolerance(array: Any, key: Optional[Keys] = None, *, pick: Optional[Picks] = None,
                   sample: int = 1, channels: str = "rgb", threads: Optional[int] = 1,
                   **settings: Any) -> int:
    """The tolerance that ``tolerance="auto"`` chooses for the whole array.

    The blocks' histograms are summed and, with the whole array's border, chosen from as
    ``keyfade.auto_tolerance`` chooses from one image's, so the tolerance is the whole
    image's for any chunking. Computed at once.

    Parameters
    ----------
    array : dask.array.Array or array_like of uint8
        H x W x 3 or H x W x 4, chunked along its first two axes.
    key, pick, sample, channels
        As for ``keyfade.key``; picks read the whole array, not a block.
    threads : int, default 1
        The engine's threads for each block (the scheduler runs blocks side by side); None
        is every core.
    <settings>

    Returns
    -------
    int
        A tolerance <tolerance range>.

    Raises
    ------
    TypeError, ValueError
        As for ``keyfade.key``.
    """
    array = _checked(array)
    order = _arguments.channel_order(channels)
    _arguments.threads_of(threads)
    keys = _keys_of(array, key, pick, sample, order)
    _arguments.request_of(keys, settings)  # a bad setting fails here, not in every block
    return _whole_tolerance(array, keys, channels, threads, settings)


@_arguments.documented
def key(array: Any, key: Optional[Keys] = None, *, pick: Optional[Picks] = None,
        sample: int = 1, channels: str = "rgb", threads: Optional[int] = 1,
        **settings: Any) -> da.Array:
    """The array keyed as ``keyfade.key`` keys it, as a lazy dask array.

    Each block is keyed with as much of its neighbours as the settings look at, and the
    image's own border is treated as the whole image treats it, so the bytes equal
    ``keyfade.key``'s on the whole image for any chunking. The result has the input's chunks
    along its first two axes, so that it can be stored where the input came from
    (``to_zarr``, say).

    Parameters
    ----------
    array : dask.array.Array or array_like of uint8
        H x W x 3 or H x W x 4, chunked along its first two axes.
    key, pick, sample, channels
        As for ``keyfade.key``; picks read the whole array (computed at once).
    threads : int, default 1
        The engine's threads for each block (the scheduler runs blocks side by side); None
        is every core.
    <settings>

    Returns
    -------
    dask.array.Array of uint8
        H x W x 4, lazy. With ``tolerance="auto"`` the blocks' histograms are summed first
        (a pass over the array, computed at once) and every block keys with the tolerance
        chosen from the sum.

    Raises
    ------
    TypeError, ValueError
        As for ``keyfade.key``, before any block is keyed.
    """
    array = _checked(array)
    order = _arguments.channel_order(channels)
    _arguments.threads_of(threads)  # a bad count fails here, not in every block
    screen = _arguments.screen_of(settings)
    keys = _keys_of(array, key, pick, sample, order, screen)
    request = _arguments.request_of(keys, settings)
    if request.needs_whole_image():
        raise ValueError("screen=True keys against a plate of the whole image's screen, so it "
                         "cannot key a dask array block by block; key the whole image with "
                         "keyfade.key, or files with key_files")
    if request.auto_tolerance:
        # Computed now: every block must key with the one tolerance of the whole image.
        settings = {**settings,
                    "tolerance": _whole_tolerance(array, keys, channels, threads, settings)}
    chunks = array.chunks[:2] + ((4,),)
    if array.shape[2] == 3:
        array = _opaque_alpha(array)
    array = array.rechunk({2: 4})
    if array.size == 0:
        return da.zeros(array.shape, dtype=np.uint8, chunks=chunks)
    halo = request.halo()
    block = functools.partial(_key_block, keys=keys, channels=channels, threads=threads,
                              settings=settings)
    keyed = array.map_overlap(block, depth={0: halo, 1: halo, 2: 0}, boundary="none",
                              dtype=np.uint8, meta=np.empty((0, 0, 4), np.uint8))
    # Blocks smaller than the halo are joined for the overlap; give the input's back.
    return keyed if keyed.chunks == chunks else keyed.rechunk(chunks)


def _output_path(path, out_dir):
    # As the batch tool names them: the name up to its last dot, then .png.
    name = os.path.basename(os.fspath(path))
    return os.path.join(out_dir, name.rsplit(".", 1)[0] + ".png")


def _key_one(job, keys, pick, sample, mask, compression, threads, settings):
    source, target = job
    try:
        keyfade.key_file(source, target, keys, pick=pick, sample=sample, mask=mask,
                         compression=compression, threads=threads, **settings)
    except (OSError, ValueError) as error:
        return error
    return target


@_arguments.documented
def key_files(paths: Sequence[_PathLike], out_dir: _PathLike, key: Optional[Keys] = None, *,
              pick: Optional[Picks] = None, sample: int = 1, mask: bool = False,
              compression: int = _arguments.default("compression"), threads: Optional[int] = 1,
              **settings: Any) -> List[Union[str, Exception]]:
    """Key image files into PNGs in ``out_dir``, one task a file, as
    ``keyfade-batch PATHS -o OUT_DIR/`` does.

    Every setting is checked before any file is keyed. The tasks run on the current
    ``distributed.Client`` (or the scheduler set in dask's configuration), else on this
    machine's threads.

    Parameters
    ----------
    paths : sequence of str or os.PathLike
        The input files; each output is named as the batch tool names it,
        ``OUT_DIR/NAME.png``, and two inputs of one output name are refused.
    out_dir : str or os.PathLike
        The folder of the outputs, made when missing.
    key, pick, sample, mask, compression
        As for ``keyfade.key_file``.
    threads : int, default 1
        The engine's threads for each file (the workers key files side by side); None is
        every core.
    <settings>

    Returns
    -------
    list of str or Exception
        In the order of ``paths``, each output's path, or the error (an OSError or a
        ValueError naming the file) that kept it from being written.

    Raises
    ------
    TypeError, ValueError
        For a bad setting, before any file is keyed.
    """
    sources = [os.fspath(p) for p in paths]
    keys, picks, _ = _arguments.keys_and_picks(key, pick, sample, _arguments.screen_of(settings))
    _arguments.request_of(keys + [(0, 0, 0)] * len(picks), settings)
    _arguments.flag("mask", mask)
    _arguments.compression_of(compression)
    _arguments.threads_of(threads)
    os.makedirs(out_dir, exist_ok=True)
    targets = [_output_path(p, out_dir) for p in sources]
    seen: Dict[str, str] = {}
    for source, target in zip(sources, targets):
        if target in seen:
            raise ValueError(f"{seen[target]} and {source} would both be written to {target}")
        seen[target] = source
    if not sources:
        return []
    bag = db.from_sequence(list(zip(sources, targets)), npartitions=len(sources))
    return _compute(bag.map(_key_one, key, pick, sample, mask, compression, threads, settings))
