"""keyfade.dask.key block by block against keyfade.key on the whole image."""

import dask
import dask.array as da
import numpy as np
import pytest

import keyfade
import keyfade.dask
from conftest import synthetic_rgba

KEY = (30, 60, 90)
CHUNKINGS = [(64, 64), (7, 5), (1, 37), (23, 1), (10, 3)]


@pytest.fixture(autouse=True)
def _threads_scheduler():
    with dask.config.set(scheduler="threads"):
        yield


@pytest.mark.parametrize("chunks", CHUNKINGS)
@pytest.mark.parametrize("channels", [3, 4])
def test_every_chunking_gives_the_whole_image_bytes(chunks, channels):
    pixels = synthetic_rgba(29, 41)[:, :, :channels]
    settings = dict(type="hsv", tolerance=150, curve=True, invert=True, combine="multiply")
    keyed = keyfade.dask.key(da.from_array(pixels, chunks=chunks + (channels,)), KEY,
                             threads=None if chunks[0] == 7 else 1, **settings)
    assert keyed.dtype == np.uint8 and keyed.shape == (29, 41, 4)
    np.testing.assert_array_equal(keyed.compute(), keyfade.key(pixels, KEY, **settings))


@pytest.mark.parametrize("settings", [
    dict(choke=3, feather=2),            # a halo of 9 across chunks of 2 to 4 pixels
    dict(invert=True, unblend=2, grow=1),
    dict(levels=(30, 200), grow=4, choke=1, feather=1),
    dict(tolerance="auto", type="hsv", threads=None),  # the blocks' histograms summed
    dict(tolerance="auto", curve=True, invert=True, choke=2, feather=1),
])
@pytest.mark.parametrize("chunks", [(4, 3), (2, 9), (29, 41), (16, 20)])
def test_the_matte_steps_see_their_neighbours_and_the_image_border(settings, chunks):
    pixels = synthetic_rgba(29, 41)
    chunked = da.from_array(pixels, chunks=chunks + (4,))
    keyed = keyfade.dask.key(chunked, KEY, **settings)
    # The input's chunks, even where they are smaller than the halo (to_zarr needs them).
    assert keyed.chunks == chunked.chunks
    whole = {name: value for name, value in settings.items() if name != "threads"}
    np.testing.assert_array_equal(keyed.compute(), keyfade.key(pixels, KEY, **whole))


def test_a_keyed_array_is_stored_in_zarr_with_the_inputs_chunks(tmp_path):
    pytest.importorskip("zarr")
    pixels = synthetic_rgba(29, 41)[:, :, :3]
    da.from_array(pixels, chunks=(4, 4, 3)).to_zarr(str(tmp_path / "scan.zarr"))
    scan = da.from_zarr(str(tmp_path / "scan.zarr"))
    keyfade.dask.key(scan, KEY, invert=True, choke=5).to_zarr(str(tmp_path / "keyed.zarr"))
    np.testing.assert_array_equal(da.from_zarr(str(tmp_path / "keyed.zarr")).compute(),
                                  keyfade.key(pixels, KEY, invert=True, choke=5))


def test_a_pick_reads_the_same_colour_as_on_the_whole_image():
    pixels = synthetic_rgba(29, 41)
    for pick, sample in [((0, 0), 7), ((40, 28), 3), ((20, 10), 1), ((5, 5), 999)]:
        keyed = keyfade.dask.key(da.from_array(pixels, chunks=(6, 6, 4)), pick=pick,
                                 sample=sample)
        np.testing.assert_array_equal(keyed.compute(),
                                      keyfade.key(pixels, pick=pick, sample=sample))


def test_the_chosen_tolerance_is_the_whole_image_one():
    pixels = synthetic_rgba(29, 41)
    chunked = da.from_array(pixels, chunks=(5, 7, 4))
    for keys in [KEY, [KEY, (250, 10, 10)]]:
        assert keyfade.dask.auto_tolerance(chunked, keys, type="h") == \
            keyfade.auto_tolerance(pixels, keys, type="h")
    # A pick reads the whole image, not each block, as in keyfade.auto_tolerance.
    for pick, sample in [((3, 3), 1), ((20, 12), 5), ([(0, 0), (40, 28)], 3)]:
        assert keyfade.dask.auto_tolerance(chunked, pick=pick, sample=sample, curve=True) == \
            keyfade.auto_tolerance(pixels, pick=pick, sample=sample, curve=True)
    assert keyfade.dask.auto_tolerance(chunked, KEY, pick=(3, 3)) == \
        keyfade.auto_tolerance(pixels, KEY, pick=(3, 3))
    with pytest.raises(TypeError, match="give pick"):
        keyfade.dask.auto_tolerance(chunked)


def test_bgr_arrays_key_as_keyfade_key_keys_them():
    bgr = synthetic_rgba(29, 41)[:, :, 2::-1]
    keyed = keyfade.dask.key(da.from_array(bgr, chunks=(6, 9, 3)), pick=(5, 5), sample=3,
                             channels="bgr", choke=2, tolerance="auto")
    np.testing.assert_array_equal(keyed.compute(), keyfade.key(bgr, pick=(5, 5), sample=3,
                                                               channels="bgr", choke=2,
                                                               tolerance="auto"))


def test_the_halo_grows_with_the_steps_that_look_at_neighbours():
    assert keyfade.halo() == 0
    assert keyfade.halo(grow=2, choke=3) == 5
    assert keyfade.halo(invert=True, unblend=1, feather=1) > keyfade.halo(feather=1) > 0


def test_channels_split_across_chunks_are_joined():
    pixels = synthetic_rgba(12, 9)
    for channels in (3, 4):
        split = da.from_array(pixels[:, :, :channels], chunks=(5, 4, 1))
        np.testing.assert_array_equal(keyfade.dask.key(split, KEY).compute(),
                                      keyfade.key(pixels[:, :, :channels], KEY))


def test_empty_arrays_and_bad_arrays():
    empty = keyfade.dask.key(da.zeros((0, 8, 3), dtype=np.uint8), KEY)
    assert empty.compute().shape == (0, 8, 4)
    with pytest.raises(TypeError, match="uint8"):
        keyfade.dask.key(da.zeros((4, 4, 3), dtype=np.float64), KEY)
    with pytest.raises(TypeError, match="H x W x 3"):
        keyfade.dask.key(da.zeros((4, 4), dtype=np.uint8), KEY)
    with pytest.raises(ValueError, match="tolerance must be from 1 to 255"):
        keyfade.dask.key(da.zeros((4, 4, 3), dtype=np.uint8), KEY, tolerance=300)
    with pytest.raises(ValueError, match="threads must be"):
        keyfade.dask.key(da.zeros((4, 4, 3), dtype=np.uint8), KEY, threads=0)
    with pytest.raises(ValueError, match="outside the 4 x 4 image"):
        keyfade.dask.key(da.zeros((4, 4, 3), dtype=np.uint8), pick=(4, 0))


def test_key_files_names_its_outputs_and_returns_each_error(tmp_path):
    from PIL import Image
    (tmp_path / "a").mkdir()
    Image.fromarray(synthetic_rgba()).save(tmp_path / "a" / "photo.v2.png")
    outputs = keyfade.dask.key_files([tmp_path / "a" / "photo.v2.png", tmp_path / "gone.png"],
                                     tmp_path / "out", KEY)
    assert outputs[0] == str(tmp_path / "out" / "photo.v2.png")
    assert isinstance(outputs[1], FileNotFoundError) and "gone.png" in str(outputs[1])
    with pytest.raises(ValueError, match="would both be written to"):
        keyfade.dask.key_files([tmp_path / "a" / "photo.v2.png", tmp_path / "photo.v2.jpg"],
                               tmp_path / "out", KEY)
    with pytest.raises(ValueError, match="tolerance must be from 1 to 255"):
        keyfade.dask.key_files([tmp_path / "a" / "photo.v2.png"], tmp_path / "out", KEY,
                               tolerance=0)
    assert keyfade.dask.key_files([], tmp_path / "out", KEY) == []


@pytest.mark.parametrize("settings, error, words", [
    (dict(compression=12), ValueError, "compression must be from 0 to 9, not 12"),
    (dict(threads=0), ValueError, "threads must be"),
    (dict(mask="yes"), TypeError, "mask must be True or False"),
    (dict(pick=(1, 1), sample=2), ValueError, "odd"),
    (dict(feather=101), ValueError, "feather must be from 0 to 100"),
])
def test_key_files_checks_every_setting_before_any_file(tmp_path, settings, error, words):
    from PIL import Image
    Image.fromarray(synthetic_rgba()).save(tmp_path / "photo.png")
    with pytest.raises(error, match=words):
        keyfade.dask.key_files([tmp_path / "photo.png"], tmp_path / "out", KEY, **settings)
    assert not (tmp_path / "out").exists()


def test_the_screen_key_needs_the_whole_image():
    pixels = synthetic_rgba(29, 41)
    with pytest.raises(ValueError, match="block by block"):
        keyfade.dask.key(da.from_array(pixels, chunks=(16, 16, 4)), screen=True)
