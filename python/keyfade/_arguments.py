"""The keywords of keyfade's functions, read into the engine's request.

Ranges and defaults come from the engine; this layer only turns Python values into the
request's fields and the engine's problem into a ValueError.
"""

import numbers
import textwrap
from typing import Any, Callable, TypeVar

import numpy as np

from keyfade import _engine  # type: ignore[attr-defined]  # compiled, without stubs

# The batch tool's short names of the key types, by the type's number; the full names are the
# engine's own texts ("RGB difference", ...). Any case is accepted.
_TYPE_SHORT_NAMES = tuple(_engine.KEY_TYPE_SHORT_FORMS)
_COMBINE_NAMES = tuple(_engine.COMBINE_TEXTS)
_INT32 = (-(2**31), 2**31 - 1)

# Every keyword that sets a part of the request, with its default.
REQUEST_KEYWORDS = {
    "type": "rgb",
    "tolerance": _engine.SETTINGS["tolerance"][2],
    "curve": False,
    "invert": False,
    "combine": "replace",
    "unblend": _engine.SETTINGS["unblend"][2],
    "levels": (_engine.SETTINGS["levels_black"][2], _engine.SETTINGS["levels_white"][2]),
    "grow": _engine.SETTINGS["grow"][2],
    "choke": _engine.SETTINGS["choke"][2],
    "feather": _engine.SETTINGS["feather"][2],
}


def whole_number(name, value):
    """An int from any integral value but bool; TypeError otherwise."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be a whole number, not {value!r}")
    return int(value)


def _field(name, value, setting):
    """A whole number for a request field; one beyond 32 bits is out of any range."""
    number = whole_number(name, value)
    if not _INT32[0] <= number <= _INT32[1]:
        low, high, _ = _engine.SETTINGS[setting]
        raise ValueError(f"{name} must be from {low} to {high}, not {number}")
    return number


def flag(name, value):
    if not isinstance(value, (bool, np.bool_)) and value not in (0, 1):
        raise TypeError(f"{name} must be True or False, not {value!r}")
    return bool(value)


def _settings_entries():
    """(name and type, description) of each of the request's keywords, their ranges and
    defaults the engine's."""
    ranges = _engine.SETTINGS
    types = ", ".join(f'"{name}"' for name in _TYPE_SHORT_NAMES)
    combines = ", ".join(f'"{name}"' for name in _COMBINE_NAMES)

    def span(setting):
        return f"From {ranges[setting][0]} to {ranges[setting][1]}"

    return [
        (f'type : {{{types}}}, default "{REQUEST_KEYWORDS["type"]}"',
         "How the difference from a key colour is measured: in RGB, in HSV, in one of hue, "
         "saturation or value alone, or with hue wrapping round the circle so that reds "
         'either side of 0 degrees are near. The full names ("RGB difference", ..., '
         '"HSV difference, wrapped") are taken too, in any case.'),
        (f'tolerance : int or "auto", default {ranges["tolerance"][2]}',
         f"{span('tolerance')}: how far from the key a colour may lie and still get some "
         'alpha. "auto" chooses it from the image, as `auto_tolerance` does.'),
        ("curve : bool, default False",
         "The non-linear tolerance: alpha falls off along a curve rather than a line."),
        ("invert : bool, default False",
         "255 minus the keyed alpha: the key colour is removed and the rest kept."),
        (f'combine : {{{combines}}}, default "{REQUEST_KEYWORDS["combine"]}"',
         "How the keyed alpha meets the image's own alpha (255 for RGB)."),
        (f"unblend : int, default {ranges['unblend'][2]}",
         f"{span('unblend')}, 0 off: takes the key colour out of soft edges up to this many "
         "pixels wide, giving each edge pixel the colour that, over the key, gives it back. "
         "Needs ``invert=True``."),
        (f"levels : (black, white), default ({ranges['levels_black'][2]}, "
         f"{ranges['levels_white'][2]})",
         f"{ranges['levels_black'][0]} <= black < white <= {ranges['levels_white'][1]}: "
         "stretches the alpha, so that black and below become 0 and white and above 255."),
        (f"grow : int, default {ranges['grow'][2]}",
         f"{span('grow')}: the largest alpha within a disc of this radius in pixels."),
        (f"choke : int, default {ranges['choke'][2]}",
         f"{span('choke')}: the smallest alpha within a disc of this radius in pixels, "
         "after grow."),
        (f"feather : int, default {ranges['feather'][2]}",
         f"{span('feather')}: softens the matte with three box blurs each way, close to a "
         "Gaussian of about this many pixels."),
    ]


_Function = TypeVar("_Function", bound=Callable[..., Any])


def documented(function: _Function) -> _Function:
    """Puts the numpydoc entries of the request's keywords where the docstring says
    ``<settings>``, indented as the docstring is."""
    marker = "    <settings>\n"
    if function.__doc__ and marker in function.__doc__:
        lines = []
        for header, description in _settings_entries():
            lines.append(f"    {header}\n")
            lines += [f"{line}\n" for line in textwrap.wrap(
                description, 88, initial_indent=" " * 8, subsequent_indent=" " * 8)]
        function.__doc__ = function.__doc__.replace(marker, "".join(lines))
    return function


def key_type_number(name):
    if not isinstance(name, str):
        raise TypeError(f"type must be a name such as 'rgb' or 'hsv', not {name!r}")
    folded = name.casefold()
    for number, full in enumerate(_engine.KEY_TYPE_TEXTS):
        short = _TYPE_SHORT_NAMES[number] if number < len(_TYPE_SHORT_NAMES) else None
        if folded in (full.casefold(), short):
            return number
    names = ", ".join([*_engine.KEY_TYPE_TEXTS, *_TYPE_SHORT_NAMES])
    raise ValueError(f"type must be one of {names}, not {name!r}")


def key_colours(key):
    """The key colours as a list of (r, g, b), from one triple or a sequence of them."""
    if key is None:
        raise TypeError("key must be (r, g, b) or a list of them, or give pick=(x, y)")
    colours = np.asarray(key)
    if colours.dtype.kind not in "iu":
        raise TypeError(f"key must be (r, g, b) of whole numbers or a list of them, not {key!r}")
    if colours.ndim == 1:
        colours = colours[np.newaxis]
    if colours.ndim != 2 or colours.shape[1] != 3 or colours.shape[0] == 0:
        raise TypeError(f"key must be (r, g, b) or a list of them, not {key!r}")
    result = []
    for colour in colours.tolist():
        for channel in colour:
            if not _INT32[0] <= channel <= _INT32[1]:
                raise ValueError(
                    f"each channel of a key colour must be from 0 to 255, not {channel}")
        result.append(tuple(colour))
    return result


def request_of(keys, settings):
    """The engine's request for key colours and the request's keywords; ValueError with the
    engine's own sentence when a value is out of its range."""
    unknown = set(settings) - set(REQUEST_KEYWORDS)
    if unknown:
        raise TypeError(f"unexpected keyword {sorted(unknown)[0]!r}")
    values = {**REQUEST_KEYWORDS, **settings}
    request = _engine.Request()
    request.set_keys(key_colours(keys))
    request.type = key_type_number(values["type"])
    if isinstance(values["tolerance"], str):
        if values["tolerance"] != "auto":
            raise ValueError(f"tolerance must be from 1 to 255 or 'auto', not {values['tolerance']!r}")
        request.auto_tolerance = True
    else:
        request.tolerance = _field("tolerance", values["tolerance"], "tolerance")
    request.curve = flag("curve", values["curve"])
    request.invert = flag("invert", values["invert"])
    combine = values["combine"]
    if not isinstance(combine, str) or combine.casefold() not in _COMBINE_NAMES:
        raise ValueError(f"combine must be {', '.join(_COMBINE_NAMES[:-1])} or "
                         f"{_COMBINE_NAMES[-1]}, not {combine!r}")
    request.combine = _COMBINE_NAMES.index(combine.casefold())
    levels = values["levels"]
    if not isinstance(levels, (tuple, list)) or len(levels) != 2:
        raise TypeError(f"levels must be (black, white), not {levels!r}")
    request.levels_black = _field("levels black", levels[0], "levels_black")
    request.levels_white = _field("levels white", levels[1], "levels_white")
    for name in ("unblend", "grow", "choke", "feather"):
        setattr(request, name, _field(name, values[name], name))
    problem = request.problem()
    if problem:
        raise ValueError(problem)
    return request


def compression_of(compression):
    """PNG's and TIFF's deflate level, from 0 to 9."""
    level = whole_number("compression", compression)
    if not 0 <= level <= 9:
        raise ValueError(f"compression must be from 0 to 9, not {level}")
    return level


_CHANNEL_ORDERS = {"rgb": _engine.ChannelOrder.RGB, "bgr": _engine.ChannelOrder.BGR}


def channel_order(channels):
    """The engine's order of the colour channels: "rgb", or "bgr" as OpenCV holds images."""
    if not isinstance(channels, str) or channels.casefold() not in _CHANNEL_ORDERS:
        raise ValueError(f"channels must be 'rgb' or 'bgr' (OpenCV's order), not {channels!r}")
    return _CHANNEL_ORDERS[channels.casefold()]


def image_array(image, stacks=True):
    """The image as a numpy array, checked for its shape and dtype; TypeError otherwise. A PIL
    image in a mode other than RGB or RGBA is refused with what to do."""
    mode = getattr(image, "mode", None)
    if isinstance(mode, str) and type(image).__module__.startswith("PIL.") and \
            mode not in ("RGB", "RGBA"):
        raise TypeError(f"the image must be RGB or RGBA, not PIL's {mode!r} mode; convert it "
                        f"first: image.convert('RGB'), or 'RGBA' to keep its transparency")
    array = np.asarray(image)
    _engine.check_image(array, stacks)
    return array


def target_array(out, image):
    """``out`` as the target of a result: None, or a numpy array apart from the image (the
    image itself keys in place where a result has its shape). TypeError otherwise."""
    if out is None:
        return None
    if not isinstance(out, np.ndarray):
        raise TypeError(f"out must be a numpy array of uint8, not {type(out).__name__}")
    if out is not image and np.may_share_memory(out, image):
        raise ValueError("out overlaps the image; give the image itself to key it in place, "
                         "or an array of its own")
    return out


def threads_of(threads):
    """The engine's thread count: None is every core."""
    if threads is None:
        return 0
    number = whole_number("threads", threads)
    if number < 1:
        raise ValueError(f"threads must be a whole number from 1, or None for every core, not {number}")
    return min(number, _INT32[1])


def sample_of(sample):
    number = whole_number("sample", sample)
    if number < 1 or number % 2 == 0:
        raise ValueError(f"sample must be an odd whole number from 1, not {number}")
    # A square wider than any image is clipped to it all the same.
    return min(number, _INT32[1])


def pick_of(pick):
    if not isinstance(pick, (tuple, list)) or len(pick) != 2:
        raise TypeError(f"pick must be (x, y) or a list of them, not {pick!r}")
    x, y = whole_number("pick x", pick[0]), whole_number("pick y", pick[1])
    if x < 0 or y < 0:
        raise ValueError(f"the pick {x},{y} must not be negative")
    if max(x, y) > _INT32[1]:
        raise ValueError(f"the pick {x},{y} lies outside any image")
    return x, y


def picks_of(pick):
    """The picks as a list of (x, y), from None, one (x, y) or a sequence of them."""
    if pick is None:
        return []
    if isinstance(pick, (tuple, list)) and pick and all(
            isinstance(p, (tuple, list)) for p in pick):
        return [pick_of(p) for p in pick]
    return [pick_of(pick)]


def keys_and_picks(key, pick, sample):
    """The given key colours (as key_colours reads them) and the picks, after them. TypeError
    when there is neither, or a sample without a pick."""
    picks = picks_of(pick)
    if sample != 1 and not picks:
        raise TypeError("sample needs pick")
    if key is None and not picks:
        raise TypeError("key must be (r, g, b) or a list of them, or give pick=(x, y)")
    return (key_colours(key) if key is not None else []), picks, sample_of(sample)
