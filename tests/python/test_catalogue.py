"""The package's keywords against the engine's settings catalogue: every setting that the
catalogue gives a keyword is one of the functions' parameters (from their signatures), with
the catalogue's default, described in their help with its range; and the catalogue's
records carry what another program's dialog needs."""

import inspect

import pytest

import keyfade
import keyfade.dask
from keyfade import _engine

# The keywords of files, beside the request's.
FILE_KEYWORDS = {"mask", "compression"}


def offered():
    return [s for s in _engine.CATALOGUE if s.keyword is not None]


@pytest.mark.parametrize("function", [keyfade.key, keyfade.alpha, keyfade.histogram,
                                      keyfade.auto_tolerance, keyfade.key_file,
                                      keyfade.dask.key, keyfade.dask.key_files],
                         ids=lambda f: f"{f.__module__}.{f.__name__}")
def test_every_keyword_of_the_catalogue_is_a_parameter(function):
    parameters = inspect.signature(function).parameters
    takes_files = "src" in parameters or "paths" in parameters
    for setting in offered():
        if setting.keyword in FILE_KEYWORDS and not takes_files:
            continue
        assert setting.keyword in parameters, (
            f"the catalogue's setting {setting.words!r} is the keyword {setting.keyword}=, "
            f"which {function.__name__}() lacks")
        given = parameters[setting.keyword].default
        # threads=None is the catalogue's 0, every core; the levels are a pair.
        if setting.kind == "whole number" and setting.keyword not in ("levels", "threads"):
            assert given == setting.default, setting.keyword


def test_help_gives_each_settings_range_and_words():
    doc = keyfade.key.__doc__
    for setting in offered():
        if setting.keyword in FILE_KEYWORDS | {"threads", "key", "pick", "levels"}:
            continue
        assert f"{setting.keyword} :" in doc, setting.keyword
        words = " ".join(setting.description.split())
        assert words[1:] in " ".join(doc.split()), setting.keyword
    assert "Needs ``invert=True``" in doc
    assert "higher keeps more pixels opaque without invert, and removes more with it" in \
        " ".join(doc.split())


def test_records_hold_a_dialogs_ranges_and_labels():
    by_words = {s.words: s for s in _engine.CATALOGUE}
    unblend = by_words["unblend"]
    assert (unblend.min, unblend.max, unblend.default) == (0, 50, 0)
    assert unblend.needs is by_words["invert"] or unblend.needs.words == "invert"
    assert unblend.dialog_label and unblend.zero_is_off
    assert by_words["sample"].odd and by_words["sample"].widget_max < by_words["sample"].max
    assert by_words["levels black"].below.words == "levels white"
    assert by_words["combine"].choice_labels == ["Replace", "Multiply", "Minimum"]


def test_problems_are_worded_with_keywords():
    image = __import__("numpy").zeros((2, 2, 3), "uint8")
    with pytest.raises(ValueError, match=r"unblend takes the key colour out of the edges, so it "
                                         r"needs invert=True"):
        keyfade.key(image, (0, 0, 0), unblend=3)
    with pytest.raises(ValueError, match="sample must be an odd whole number from 1, not 4"):
        keyfade.key(image, pick=(0, 0), sample=4)
