"""keyfade on Dask: arrays keyed block by block, and many files keyed across a cluster.

With a ``distributed.Client`` open, both run on its cluster; each worker needs the keyfade
package installed (and, for files, the same paths).
"""

import functools
import os

import dask
import dask.array as da
import dask.bag as db
import numpy as np

import keyfade
from keyfade import _arguments

__all__ = ["key", "key_files", "auto_tolerance"]


def _opaque_alpha(array):
    """An RGB dask array with an alpha of 255 added, chunked as the array is."""
    alpha = da.full(array.shape[:2] + (1,), 255, dtype=np.uint8,
                    chunks=array.chunks[:2] + ((1,),))
    return da.concatenate([array, alpha], axis=2)


def _picked_key(array, pick, sample):
    """The mean colour around a pick, read from the few rows and columns it covers."""
    x, y = pick
    height, width = array.shape[:2]
    if not (0 <= x < width and 0 <= y < height):
        raise ValueError(f"the pick {x},{y} lies outside the {width} x {height} image")
    half = sample // 2
    top, left = max(0, y - half), max(0, x - half)
    block = array[top:min(height, y + half + 1), left:min(width, x + half + 1)].compute()
    return keyfade._engine.pick(block, x - left, y - top, sample)


def _key_block(block, keys, threads, settings):
    return keyfade.key(block, keys, threads=threads, **settings)


def _block_histogram(block, keys, threads, settings):
    return keyfade.histogram(block, keys, threads=threads, **settings)


def _summed(counts):
    return np.sum(counts, axis=0, dtype=np.uint64)


def auto_tolerance(array, key, *, threads=1, **settings):
    """The tolerance that ``tolerance="auto"`` chooses for the whole array: the blocks'
    histograms summed, and the whole array's border, then chosen as keyfade.auto_tolerance
    chooses one image's."""
    array = da.asarray(array)
    parts = [dask.delayed(_block_histogram)(block, key, threads, settings)
             for block in array.to_delayed().ravel()]
    if array.size == 0:
        counts = dask.delayed(_summed)(parts).compute()
        return keyfade._engine.gap_tolerance(counts, counts)
    border = dask.delayed(_block_histogram)(keyfade._border(array, da.concatenate), key, 1,
                                            settings)
    counts, border = dask.compute(dask.delayed(_summed)(parts), border)
    return keyfade._engine.gap_tolerance(counts, border)


def key(array, key=None, *, pick=None, sample=1, threads=1, **settings):
    """The array keyed as keyfade.key keys it, as a lazy H x W x 4 uint8 dask array.

    ``array`` is an H x W x 3 or H x W x 4 uint8 dask array (or anything da.asarray takes),
    chunked along its first two axes. Each block is keyed with as much of its neighbours as
    the settings look at, and the image's own border is treated as the whole image treats
    it, so the bytes equal keyfade.key's on the whole image for any chunking. With
    ``tolerance="auto"`` the blocks' histograms are summed first (a pass over the array,
    computed at once) and every block keys with the tolerance chosen from the sum.
    ``threads`` is the engine's threads per block (the scheduler runs blocks side by side).
    """
    array = da.asarray(array)
    if array.ndim != 3 or array.shape[2] not in (3, 4):
        raise TypeError(f"the array must be H x W x 3 or H x W x 4, not {array.shape}")
    if array.dtype != np.uint8:
        raise TypeError(f"the array must be of uint8, not {array.dtype}")
    keys, picks, sample = _arguments.keys_and_picks(key, pick, sample)
    keys += [_picked_key(array, p, sample) for p in picks]
    request = _arguments.request_of(keys, settings)
    _arguments.threads_of(threads)  # a bad count fails here, not in every block
    if request.auto_tolerance:
        # Computed now: every block must key with the one tolerance of the whole image.
        settings = {**settings, "tolerance": auto_tolerance(array, keys, threads=threads,
                                                            **settings)}
    if array.shape[2] == 3:
        array = _opaque_alpha(array)
    array = array.rechunk({2: 4})
    if array.size == 0:
        return da.zeros(array.shape, dtype=np.uint8, chunks=array.chunks)
    halo = request.halo()
    block = functools.partial(_key_block, keys=keys, threads=threads, settings=settings)
    return array.map_overlap(block, depth={0: halo, 1: halo, 2: 0}, boundary="none",
                             dtype=np.uint8, meta=np.empty((0, 0, 4), np.uint8))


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


def key_files(paths, out_dir, key=None, *, pick=None, sample=1, mask=False, compression=6,
              threads=1, **settings):
    """Keys image files into PNGs in ``out_dir`` (made when missing) as a dask.bag, one task
    a file, as ``keyfade-batch PATHS -o OUT_DIR/`` does.

    Returns, in the order of ``paths``, each output's path, or the error (an OSError or a
    ValueError naming the file) that kept it from being written.
    """
    paths = [os.fspath(p) for p in paths]
    keys, picks, _ = _arguments.keys_and_picks(key, pick, sample)
    _arguments.request_of(keys + [(0, 0, 0)] * len(picks), settings)  # a bad setting fails here
    os.makedirs(out_dir, exist_ok=True)
    targets = [_output_path(p, out_dir) for p in paths]
    seen = {}
    for source, target in zip(paths, targets):
        if target in seen:
            raise ValueError(f"{seen[target]} and {source} would both be written to {target}")
        seen[target] = source
    if not paths:
        return []
    bag = db.from_sequence(list(zip(paths, targets)), npartitions=len(paths))
    keyed = bag.map(_key_one, key, pick, sample, mask, compression, threads, settings)
    # A bag's own default is a pool of processes; the engine leaves the GIL, so threads do
    # as well without starting any. An open Client (or a scheduler chosen) decides otherwise.
    if dask.config.get("scheduler", None) is None:
        return keyed.compute(scheduler="threads")
    return keyed.compute()
