"""keyfade on numpy arrays and files, against keyfade-batch's bytes, and its bad inputs."""

import errno
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest
from PIL import Image

import keyfade
from conftest import PHOTO, rgba_pixels, run_batch, synthetic_rgba

# The batch tool's options and the same settings as keywords.
SETTINGS = [
    (["--key", "30,60,90"], dict(key=(30, 60, 90))),
    (["--key", "#1e3c5a", "--type", "hsv", "--tolerance", "200", "--invert"],
     dict(key=(30, 60, 90), type="hsv", tolerance=200, invert=True)),
    (["--key", "200,40,40", "--type", "H difference", "--curve", "--combine", "multiply"],
     dict(key=(200, 40, 40), type="H difference", curve=True, combine="multiply")),
    (["--key", "0,0,0", "--type", "s", "--tolerance", "1", "--combine", "min"],
     dict(key=(0, 0, 0), type="s", tolerance=1, combine="min")),
    (["--key", "255,255,255", "--type", "V", "--tolerance", "255", "--invert", "--combine",
      "min"], dict(key=(255, 255, 255), type="V", tolerance=255, invert=True, combine="min")),
    (["--pick", "12,9", "--sample", "5", "--curve"], dict(pick=(12, 9), sample=5, curve=True)),
    (["--key", "30,60,90", "--pick", "0,0", "--pick", "20,15", "--sample", "3"],
     dict(key=(30, 60, 90), pick=[(0, 0), (20, 15)], sample=3)),
    (["--key", "30,60,90", "--key", "250,250,250", "--type", "h-wrap", "--tolerance", "auto"],
     dict(key=[(30, 60, 90), (250, 250, 250)], type="h-wrap", tolerance="auto")),
    (["--key", "200,40,40", "--type", "HSV difference, wrapped", "--curve", "--tolerance", "auto"],
     dict(key=(200, 40, 40), type="HSV difference, wrapped", curve=True, tolerance="auto")),
    (["--key", "30,60,90", "--invert", "--unblend", "2", "--feather", "3"],
     dict(key=(30, 60, 90), invert=True, unblend=2, feather=3)),
    (["--key", "30,60,90", "--levels", "20,230", "--grow", "2", "--choke", "4", "--combine",
      "multiply"], dict(key=(30, 60, 90), levels=(20, 230), grow=2, choke=4, combine="multiply")),
    (["--screen"], dict(screen=True)),
    (["--screen", "--key", "40,200,60", "--tolerance", "150", "--choke", "1", "--feather", "2"],
     dict(screen=True, key=(40, 200, 60), tolerance=150, choke=1, feather=2)),
    (["--screen", "--pick", "0,0", "--sample", "3", "--combine", "multiply"],
     dict(screen=True, pick=(0, 0), sample=3, combine="multiply")),
]


def _inputs(tmp_path):
    """The photo (RGB) and a small RGBA image with an alpha of its own, as PNG files."""
    small = tmp_path / "small.png"
    Image.fromarray(synthetic_rgba()).save(small)
    return [PHOTO, str(small)]


@pytest.mark.parametrize("options, keywords", SETTINGS, ids=[" ".join(o) for o, _ in SETTINGS])
def test_arrays_and_files_match_the_batch_tool(tmp_path, options, keywords):
    for source in _inputs(tmp_path):
        expected = tmp_path / "batch.png"
        run_batch(source, "-o", str(expected), *options)
        pixels = rgba_pixels(source)
        if Image.open(source).mode == "RGB":
            pixels = pixels[:, :, :3]
        keyed = keyfade.key(pixels, **keywords)
        np.testing.assert_array_equal(keyed, rgba_pixels(expected))
        mask = tmp_path / "batch-mask.png"
        run_batch(source, "-o", str(mask), "--mask", *options)
        np.testing.assert_array_equal(keyfade.alpha(pixels, **keywords),
                                      np.asarray(Image.open(mask)))

        written = tmp_path / "module.png"
        keyfade.key_file(source, written, **keywords)
        assert written.read_bytes() == expected.read_bytes()
        keyfade.key_file(source, written, mask=True, **keywords)
        assert written.read_bytes() == mask.read_bytes()


@pytest.mark.parametrize("options, keywords", [
    (["--key", "30,60,90"], dict(key=(30, 60, 90))),
    (["--key", "30,60,90", "--pick", "3,4", "--type", "h", "--curve", "--invert"],
     dict(key=(30, 60, 90), pick=(3, 4), type="h", curve=True, invert=True)),
])
def test_histograms_and_chosen_tolerances_match_the_batch_tool(tmp_path, options, keywords):
    for source in _inputs(tmp_path):
        pixels = rgba_pixels(source)
        csv = tmp_path / "histogram.csv"
        done = run_batch(source, "-o", str(tmp_path / "out.png"), "--histogram", str(csv),
                         "--tolerance", "auto", *options)
        rows = np.loadtxt(csv, delimiter=",", skiprows=1, dtype=np.uint64)
        counts = keyfade.histogram(pixels, **keywords)
        assert counts[0] == 0 and counts.sum() == pixels.shape[0] * pixels.shape[1]
        np.testing.assert_array_equal(counts[1:], rows[:, 1])
        chosen = keyfade.auto_tolerance(pixels, **keywords)
        assert f"tolerance auto: {chosen}" in done.stderr


@pytest.mark.parametrize("extension, options", [("webp", []), ("tif", []),
                                                ("png", ["--compression", "0"]),
                                                ("jpg", ["--mask"])])
def test_formats_and_compression_match_the_batch_tool(tmp_path, extension, options):
    source = _inputs(tmp_path)[1]
    expected, written = tmp_path / f"batch.{extension}", tmp_path / f"module.{extension}"
    run_batch(source, "-o", str(expected), "--key", "30,60,90", *options)
    keyfade.key_file(source, written, (30, 60, 90), mask="--mask" in options,
                     compression=0 if "--compression" in options else 6)
    assert written.read_bytes() == expected.read_bytes()


def _pick_fixture():
    """40 x 30 RGB: red across, green down, noise in every channel, so that a square's mean
    is seldom a whole number and every key has pixels near it."""
    rng = np.random.default_rng(7)
    y, x = np.mgrid[0:30, 0:40]
    noise = rng.integers(0, 24, (30, 40, 3))
    pixels = np.stack([x * 6, y * 8, 90 + 0 * x], axis=-1) + noise
    return pixels.astype(np.uint8)


# (x, y), sample, and the array the pick reads: the RGB pixels as they are, reversed as BGR
# (a view of negative strides), or as BGRA as Krita holds a layer.
PICKS = [
    ((0, 0), 1, "rgb"),
    ((20, 15), 5, "rgb"),
    ((39, 29), 9, "bgr"),
    ((3, 27), 3, "bgra"),
    ((11, 4), 7, "bgra"),
]


@pytest.mark.parametrize("point, sample, layout", PICKS,
                         ids=[f"{p[0]},{p[1]}-{s}-{l}" for p, s, l in PICKS])
def test_picked_keys_are_the_batch_tools_picks(tmp_path, point, sample, layout):
    rgb = _pick_fixture()
    source = tmp_path / "fixture.png"
    Image.fromarray(rgb).save(source)
    arrays = {"rgb": rgb, "bgr": rgb[..., ::-1],
              "bgra": np.dstack([rgb[..., ::-1], np.full(rgb.shape[:2], 9, np.uint8)])}
    picked = keyfade.picked_key(arrays[layout], point, sample=sample, channels=layout[:3])
    assert isinstance(picked, tuple) and all(type(c) is int for c in picked), picked
    # The batch tool does not print its key, so its matte stands for it: the picked key gives
    # the matte of --pick, and a key one step off in any channel does not.
    options = ["--tolerance", "200", "--mask"]
    run_batch(str(source), "-o", str(tmp_path / "batch.png"), "--pick", "%d,%d" % point,
              "--sample", str(sample), *options)
    expected = np.asarray(Image.open(tmp_path / "batch.png"))
    assert np.array_equal(keyfade.alpha(rgb, picked, tolerance=200), expected), picked
    for channel in range(3):
        for step in (-1, 1):
            near = list(picked)
            near[channel] += step
            if 0 <= near[channel] <= 255:
                assert not np.array_equal(keyfade.alpha(rgb, near, tolerance=200), expected), \
                    f"the fixture does not tell {picked} from {near}"


@pytest.mark.parametrize("extension", ["jpg", "webp", "tif"])
def test_inputs_of_other_formats_are_read_as_the_batch_tool_reads_them(tmp_path, extension):
    source = tmp_path / f"photo.{extension}"
    Image.open(PHOTO).save(source)
    run_batch(str(source), "-o", str(tmp_path / "batch.png"), "--pick", "300,200")
    keyfade.key_file(source, tmp_path / "module.png", pick=(300, 200))
    assert (tmp_path / "module.png").read_bytes() == (tmp_path / "batch.png").read_bytes()


def test_any_strides_read_only_and_threads_give_the_same_bytes():
    pixels = synthetic_rgba(41, 29)
    before = pixels.copy()
    whole = keyfade.key(pixels, (30, 60, 90), tolerance=90)
    assert np.array_equal(pixels, before)
    flipped = pixels[::-1, ::2]
    assert np.array_equal(keyfade.key(flipped, (30, 60, 90), tolerance=90), whole[::-1, ::2])
    planar = np.ascontiguousarray(pixels.transpose(2, 0, 1)).transpose(1, 2, 0)
    assert np.array_equal(keyfade.alpha(planar, (30, 60, 90), tolerance=90), whole[:, :, 3])
    frozen = pixels.copy()
    frozen.flags.writeable = False
    assert np.array_equal(keyfade.key(frozen, (30, 60, 90), tolerance=90, threads=1), whole)
    rgb = np.ascontiguousarray(pixels[:, :, :3])
    opaque = keyfade.key(pixels[:, :, :3], (30, 60, 90))
    assert np.array_equal(opaque[:, :, :3], rgb)
    assert np.array_equal(opaque, keyfade.key(np.dstack([rgb, np.full(rgb.shape[:2], 255,
                                                                      np.uint8)]), (30, 60, 90)))


def test_out_takes_the_result_or_keys_the_image_in_place():
    pixels = synthetic_rgba(31, 19)
    expected = keyfade.key(pixels, (30, 60, 90), curve=True)
    out = np.zeros_like(pixels)
    assert keyfade.key(pixels, (30, 60, 90), curve=True, out=out) is out
    assert np.array_equal(out, expected)
    assert np.array_equal(keyfade.key(pixels[:, :, :3], (30, 60, 90), curve=True, out=out),
                          keyfade.key(pixels[:, :, :3], (30, 60, 90), curve=True))
    in_place = pixels.copy()
    keyfade.key(in_place, (30, 60, 90), curve=True, out=in_place)
    assert np.array_equal(in_place, expected)
    for bad, error in [(np.zeros((31, 19, 3), np.uint8), TypeError),
                       (np.zeros((31, 19, 4), np.float32), TypeError),
                       (np.zeros((19, 31, 4), np.uint8).transpose(1, 0, 2), TypeError),
                       (in_place[:, ::-1], ValueError)]:
        with pytest.raises(error):
            keyfade.key(in_place, (30, 60, 90), out=bad)
    frozen = np.zeros_like(pixels)
    frozen.flags.writeable = False
    with pytest.raises(ValueError, match="read-only"):
        keyfade.key(pixels, (30, 60, 90), out=frozen)


def test_large_results_on_reused_memory_stay_apart():
    # Results of 4 MB and more live on memory kept from earlier ones of the same size.
    first, second = synthetic_rgba(1100, 1000, 1), synthetic_rgba(1100, 1000, 2)
    expected_first = keyfade.key(first, (30, 60, 90)).copy()
    expected_second = keyfade.key(second, (30, 60, 90)).copy()
    held = [keyfade.key(first, (30, 60, 90)), keyfade.key(second, (30, 60, 90))]
    for _ in range(3):
        held.append(keyfade.key(first, (30, 60, 90)))
        held.append(keyfade.alpha(second, (30, 60, 90)))
        del held[0]
    assert np.array_equal(held[-2], expected_first)
    assert np.array_equal(held[-1], expected_second[:, :, 3])
    assert len({result.ctypes.data for result in held}) == len(held)


def test_threads_keying_at_once_get_what_each_gets_alone():
    images = [synthetic_rgba(40 + n, 30, n) for n in range(8)]
    alone = [keyfade.key(image, (30, 60, 90), tolerance=100) for image in images]
    with ThreadPoolExecutor(4) as pool:
        together = list(pool.map(lambda image: keyfade.key(image, (30, 60, 90), tolerance=100),
                                 images))
    for mine, theirs in zip(together, alone):
        assert np.array_equal(mine, theirs)


def test_files_keyed_on_a_thread_that_ended_leave_a_clean_exit(tmp_path):
    # Qt's image plug-ins were once given to the first thread that read a file, and torn down
    # at exit after it had gone; this script's heap shows the damage every time.
    script = (
        "import sys, threading, keyfade\n"
        "import numpy as np\n"
        "from PIL import Image\n"
        "Image.fromarray(np.zeros((8, 8, 4), np.uint8)).save(sys.argv[1])\n"
        "thread = threading.Thread(target=keyfade.key_file, args=(sys.argv[1], sys.argv[2],"
        " (1, 2, 3)))\n"
        "thread.start(); thread.join()\n"
        "print('keyed')\n")
    done = subprocess.run([sys.executable, "-c", script, str(tmp_path / "in.png"),
                           str(tmp_path / "out.png")], capture_output=True, text=True, timeout=60)
    assert (done.returncode, done.stdout) == (0, "keyed\n"), done.stderr


def test_several_keys_take_the_highest_alpha():
    pixels = synthetic_rgba()
    first = keyfade.alpha(pixels, (30, 60, 90), tolerance=100)
    second = keyfade.alpha(pixels, (250, 10, 10), tolerance=100)
    both = keyfade.alpha(pixels, [(30, 60, 90), (250, 10, 10)], tolerance=100)
    assert np.array_equal(both, np.maximum(first, second))


@pytest.mark.parametrize("shape", [(0, 5, 4), (5, 0, 3), (0, 0, 4)])
def test_empty_images_give_empty_results(shape):
    empty = np.zeros(shape, np.uint8)
    assert keyfade.key(empty, (1, 2, 3)).shape == shape[:2] + (4,)
    assert keyfade.alpha(empty, (1, 2, 3)).shape == shape[:2]


IMAGE = np.zeros((4, 5, 3), np.uint8)


@pytest.mark.parametrize("image, keywords, error, words", [
    (IMAGE.astype(np.float64), dict(key=(0, 0, 0)), TypeError, "uint8, not float64"),
    (IMAGE.astype(np.uint16), dict(key=(0, 0, 0)), TypeError, "uint8"),
    (IMAGE[:, :, 0], dict(key=(0, 0, 0)), TypeError, "H x W x 3 or H x W x 4"),
    (np.zeros((4, 5, 2), np.uint8), dict(key=(0, 0, 0)), TypeError, "not 4 x 5 x 2"),
    ("not an image", dict(key=(0, 0, 0)), TypeError, "H x W"),
    (IMAGE, dict(key=(0, 0)), TypeError, "(r, g, b)"),
    (IMAGE, dict(key=(0.5, 0, 0)), TypeError, "whole numbers"),
    (IMAGE, dict(), TypeError, "pick"),
    (IMAGE, dict(key=(0, 0, 256)), ValueError, "from 0 to 255, not 0,0,256"),
    (IMAGE, dict(key=[(0, 0, 0)] * 9), ValueError, "from 1 to 8 keys, not 9"),
    (IMAGE, dict(key=(0, 0, 0), tolerance=0), ValueError, "tolerance must be from 1 to 255, not 0"),
    (IMAGE, dict(key=(0, 0, 0), tolerance=2**70), ValueError, "tolerance must be from 1 to 255"),
    (IMAGE, dict(key=(0, 0, 0), tolerance="most"), ValueError, "'auto'"),
    (IMAGE, dict(key=(0, 0, 0), tolerance=12.0), TypeError, "whole number"),
    (IMAGE, dict(key=(0, 0, 0), type="lab"), ValueError, "hsv"),
    (IMAGE, dict(key=(0, 0, 0), combine="max"), ValueError, "replace, multiply or min"),
    (IMAGE, dict(key=(0, 0, 0), grow=101), ValueError, "grow must be from 0 to 100, not 101"),
    (IMAGE, dict(key=(0, 0, 0), feather=-1), ValueError, "feather must be from 0 to 100"),
    (IMAGE, dict(key=(0, 0, 0), levels=(200, 100)), ValueError, "levels black must be below"),
    (IMAGE, dict(key=(0, 0, 0), levels=(0, 256)), ValueError, "levels white must be from 1 to 255"),
    (IMAGE, dict(key=(0, 0, 0), unblend=3), ValueError, "needs invert"),
    (IMAGE, dict(key=(0, 0, 0), threads=0), ValueError, "threads"),
    (IMAGE, dict(key=(0, 0, 0), sharpen=2), TypeError, "sharpen"),
    (IMAGE, dict(pick=(5, 0)), ValueError, "the pick 5,0 lies outside the 5 x 4 image"),
    (IMAGE, dict(pick=(1, 1), sample=2), ValueError, "odd"),
    (IMAGE, dict(key=(0, 0, 0), sample=3), TypeError, "sample needs pick"),
    (IMAGE, dict(pick=[(1, 1), (2,)]), TypeError, "pick must be (x, y)"),
    (IMAGE, dict(key=[(0, 0, 0)] * 8, pick=(1, 1)), ValueError, "from 1 to 8 keys, not 9"),
])
def test_bad_calls_raise_python_errors(image, keywords, error, words):
    for function in (keyfade.key, keyfade.alpha):
        with pytest.raises(error) as raised:
            function(image, **keywords)
        assert words in str(raised.value)


@pytest.mark.parametrize("arguments, keywords, error, words", [
    ((IMAGE, (5, 0)), {}, ValueError, "the pick 5,0 lies outside the 5 x 4 image"),
    ((IMAGE, (1, 1)), dict(sample=4), ValueError, "sample must be an odd whole number"),
    ((IMAGE, (1, 1)), dict(channels="rgba"), ValueError, "channels must be 'rgb' or 'bgr'"),
    ((IMAGE, [(1, 1), (2, 2)]), {}, TypeError, "pick x must be a whole number"),
    ((IMAGE, 3), {}, TypeError, "pick must be (x, y), not 3"),
    ((IMAGE[:, :, 0], (0, 0)), {}, TypeError, "H x W x 3 or H x W x 4"),
    ((np.zeros((2, 4, 5, 3), np.uint8), (0, 0)), {}, TypeError, "not 2 x 4 x 5 x 3"),
])
def test_bad_picks_raise_python_errors(arguments, keywords, error, words):
    with pytest.raises(error) as raised:
        keyfade.picked_key(*arguments, **keywords)
    assert words in str(raised.value)


def test_files_that_cannot_be_read_or_written_raise_os_errors(tmp_path):
    source = _inputs(tmp_path)[1]
    missing = tmp_path / "missing.png"
    with pytest.raises(FileNotFoundError, match="missing.png") as raised:
        keyfade.key_file(missing, tmp_path / "out.png", (0, 0, 0))
    assert raised.value.errno == errno.ENOENT
    not_an_image = tmp_path / "notes.png"
    not_an_image.write_text("hello")
    with pytest.raises(OSError, match="notes.png"):
        keyfade.key_file(not_an_image, tmp_path / "out.png", (0, 0, 0))
    with pytest.raises(OSError, match="no-such-dir"):
        keyfade.key_file(source, tmp_path / "no-such-dir" / "out.png", (0, 0, 0))
    with pytest.raises(OSError, match="input itself"):
        keyfade.key_file(source, source, (0, 0, 0))
    with pytest.raises(ValueError, match="JPG format cannot hold alpha"):
        keyfade.key_file(source, tmp_path / "out.jpg", (0, 0, 0))
    with pytest.raises(ValueError, match="compression must be from 0 to 9"):
        keyfade.key_file(source, tmp_path / "out.png", (0, 0, 0), compression=10)
    assert sorted(os.listdir(tmp_path)) == ["notes.png", "small.png"]


def test_the_screen_key_takes_a_stacks_colour_from_its_first_frame_and_refuses_what_it_excludes():
    frame = synthetic_rgba()[:, :, :3].copy()
    frame[0, :] = frame[-1, :] = (30, 200, 60)
    frame[:, 0] = frame[:, -1] = (30, 200, 60)
    later = frame.copy()
    later[0, :] = (200, 30, 60)  # a border that would find another colour
    keyed = keyfade.key(np.stack([frame, later]), screen=True)
    np.testing.assert_array_equal(keyed[0], keyfade.key(frame, screen=True))
    for on in (1, np.bool_(True)):  # as every flag takes them
        np.testing.assert_array_equal(keyfade.key(frame, screen=on), keyed[0])
    np.testing.assert_array_equal(keyed[1], keyfade.key(later, key=(30, 200, 60), screen=True))
    unchanged = frame.copy()
    keyfade.alpha(frame, screen=True)
    np.testing.assert_array_equal(frame, unchanged)
    for settings in (dict(unblend=2), dict(type="hsv"), dict(tolerance="auto"),
                     dict(key=[(0, 255, 0), (0, 0, 255)])):
        with pytest.raises(ValueError, match="screen=True measures the screen"):
            keyfade.key(frame, screen=True, **settings)


def test_the_version_is_the_batch_tools():
    assert run_batch("--version").stdout.split() == ["keyfade-batch", keyfade.__version__]


@pytest.mark.parametrize("channels", [3, 4])
def test_bgr_arrays_key_as_their_rgb_twins_and_keep_their_order(channels):
    rgb = synthetic_rgba(29, 23)[:, :, :channels]
    bgr = np.concatenate([rgb[:, :, 2::-1], rgb[:, :, 3:]], axis=2)  # as cv2 holds them
    settings = dict(pick=(20, 15), sample=3, type="hsv", invert=True, unblend=2, feather=1)
    expected = keyfade.key(rgb, **settings)
    keyed = keyfade.key(bgr, channels="bgr", **settings)
    assert np.array_equal(keyed, expected[:, :, [2, 1, 0, 3]])  # BGRA
    assert np.array_equal(keyfade.key(bgr[::-1, ::2], (30, 60, 90), channels="BGR"),
                          keyfade.key(rgb[::-1, ::2], (30, 60, 90))[:, :, [2, 1, 0, 3]])
    assert np.array_equal(keyfade.alpha(bgr, channels="bgr", **settings), expected[:, :, 3])
    assert np.array_equal(keyfade.alpha(bgr, (30, 60, 90), channels="bgr", curve=True),
                          keyfade.alpha(rgb, (30, 60, 90), curve=True))
    assert np.array_equal(keyfade.histogram(bgr, (30, 60, 90), channels="bgr"),
                          keyfade.histogram(rgb, (30, 60, 90)))
    if channels == 4:
        keyfade.key(bgr, channels="bgr", out=bgr, **settings)
        assert np.array_equal(bgr, keyed)
    with pytest.raises(ValueError, match="channels must be 'rgb' or 'bgr'"):
        keyfade.key(rgb, (1, 2, 3), channels="rgba")


@pytest.mark.parametrize("image", [
    Image.new("L", (5, 4)), Image.new("P", (5, 4)), Image.new("LA", (5, 4)),
    Image.new("1", (5, 4)), np.zeros((4, 5), np.uint8), np.zeros((4, 5, 2), np.uint8),
], ids=["L", "P", "LA", "1", "2-D array", "grey and alpha array"])
def test_greyscale_and_palette_images_say_to_convert_to_rgb(image):
    for function in (keyfade.key, keyfade.alpha, keyfade.histogram):
        with pytest.raises(TypeError, match=r"convert\('RGB'\), or 'RGBA'"):
            function(image, (0, 0, 0))
    rgb = Image.new("RGB", (5, 4), (1, 2, 3))
    assert keyfade.key(rgb, (1, 2, 3))[0, 0].tolist() == [1, 2, 3, 255]


@pytest.mark.parametrize("out", [[0], "out", 7, np.zeros((4, 5, 4), np.uint8).tolist()])
def test_out_of_the_wrong_kind_is_a_one_line_type_error(out):
    for function in (keyfade.key, keyfade.alpha):
        with pytest.raises(TypeError) as raised:
            function(IMAGE, (0, 0, 0), out=out)
        assert "\n" not in str(raised.value) and "out must be a numpy array" in str(raised.value)


def test_alpha_takes_out():
    pixels = synthetic_rgba(31, 19)
    expected = keyfade.alpha(pixels, (30, 60, 90), invert=True, unblend=2)
    out = np.zeros(pixels.shape[:2], np.uint8)
    assert keyfade.alpha(pixels, (30, 60, 90), invert=True, unblend=2, out=out) is out
    assert np.array_equal(out, expected)
    assert np.array_equal(keyfade.alpha(pixels[:, ::-1], (30, 60, 90), out=out),
                          keyfade.alpha(pixels[:, ::-1], (30, 60, 90)))
    for bad, error, words in [(np.zeros((31, 19, 1), np.uint8), TypeError, "31 x 19 array"),
                              (np.zeros((19, 31), np.uint8).T, TypeError, "C-contiguous"),
                              (pixels[:, :, 3], ValueError, "overlaps the image")]:
        with pytest.raises(error, match=words):
            keyfade.alpha(pixels, (30, 60, 90), out=bad)


def test_stacks_of_frames_key_as_the_batch_tools_raw_frames(tmp_path):
    frames = np.stack([synthetic_rgba(17, 26, seed) for seed in range(4)])
    options = ["--pick", "13,9", "--sample", "3", "--tolerance", "auto", "--invert",
               "--choke", "1", "--feather", "2"]
    settings = dict(pick=(13, 9), sample=3, tolerance="auto", invert=True, choke=1, feather=2,
                    threads=2)
    done = subprocess.run([os.environ.get("KEYFADE_BATCH", "keyfade-batch"), "--raw", "26x17",
                           *options], input=frames.tobytes(), capture_output=True, timeout=60)
    assert done.returncode == 0, done.stderr
    expected = np.frombuffer(done.stdout, np.uint8).reshape(frames.shape)
    assert np.array_equal(keyfade.key(frames, **settings), expected)
    assert np.array_equal(keyfade.alpha(frames[:, :, :, :3], **settings),
                          keyfade.alpha(np.ascontiguousarray(frames[:, :, :, :3]), **settings))
    assert np.array_equal(keyfade.alpha(frames, **settings), expected[..., 3])
    # Without a pick or "auto", each frame is keyed as it is alone.
    keyed = keyfade.key(frames, (30, 60, 90), grow=2, threads=2)
    for index, frame in enumerate(frames):
        assert np.array_equal(keyed[index], keyfade.key(frame, (30, 60, 90), grow=2, threads=2))
    in_place = frames.copy()
    assert keyfade.key(in_place, out=in_place, **settings) is in_place
    assert np.array_equal(in_place, expected)
    assert keyfade.key(frames[:0], (1, 2, 3)).shape == (0, 17, 26, 4)
    with pytest.raises(ValueError, match="has none"):
        keyfade.key(frames[:0], pick=(0, 0))
    with pytest.raises(TypeError, match="4 x 17 x 26 x 4 array"):
        keyfade.key(frames, (1, 2, 3), out=np.zeros((3, 17, 26, 4), np.uint8))


def test_the_package_reads_as_a_typed_numpydoc_library():
    import inspect
    import typing
    import keyfade.dask
    folder = os.path.dirname(keyfade.__file__)
    assert os.path.exists(os.path.join(folder, "py.typed"))
    for module in (keyfade, keyfade.dask):
        for name in module.__all__:
            function = getattr(module, name)
            hints = typing.get_type_hints(function)
            assert "return" in hints, name
            doc = inspect.getdoc(function)
            for section in ("Parameters", "Returns"):
                assert f"\n{section}\n{'-' * len(section)}\n" in doc, (name, section)
            assert "<settings>" not in doc, name
            if "invert" in inspect.signature(function).parameters:
                assert re.search(r"Needs\s+``invert=True``", doc), name


FULL_DISK_SCRIPT = """
import errno, os, sys, keyfade
source, folder = sys.argv[1:3]
for extension in ("png", "webp", "tif"):
    try:
        keyfade.key_file(source, os.path.join(folder, "out." + extension), (30, 60, 90))
    except OSError as error:
        print(extension, errno.errorcode.get(error.errno), type(error).__name__, error)
    print(extension, "left", sorted(os.listdir(folder)))
"""


def test_a_full_disk_says_so_and_carries_its_errno(tmp_path):
    # A 64 KiB tmpfs in a mount namespace of the test's own, too small for the photo's output.
    folder = tmp_path / "full"
    folder.mkdir()
    mount = f"mount -t tmpfs -o size=64k keyfade-full {folder} && exec \"$0\" \"$@\""
    command = ["unshare", "--mount", "--map-root-user", "sh", "-c", mount, sys.executable,
               "-c", FULL_DISK_SCRIPT, PHOTO, str(folder)]
    if os.geteuid() == 0:
        command.remove("--map-root-user")
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=120)
    except FileNotFoundError:
        pytest.skip("no unshare here")
    if "mount" in done.stderr or "unshare" in done.stderr:
        pytest.skip(f"no tmpfs of the test's own here: {done.stderr.strip()}")
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    for extension in ("png", "webp", "tif"):
        assert f"{extension} ENOSPC OSError [Errno 28] {folder}/out.{extension}: cannot be " \
            "written: No space left on device" in lines, done.stdout
        assert f"{extension} left []" in lines
