"""The keywords of keyfade's functions, read into the engine's request.

Names, ranges, defaults, words and relations come from the engine's settings catalogue
(``_engine.CATALOGUE``); this layer only turns Python values into the request's fields and
the catalogue's problems, in keyword terms, into a ValueError.
"""

import inspect
import numbers
import textwrap
from typing import Any, Callable, TypeVar

import numpy as np

from keyfade import _engine  # type: ignore[attr-defined]  # compiled, without stubs

# The batch tool's short names of the key types, by the type's number; the full names are the
# engine's own texts ("RGB difference", ...). Any case is accepted.
_TYPE_SHORT_NAMES = tuple(_engine.KEY_TYPE_SHORT_FORMS)
_INT32 = (-(2**31), 2**31 - 1)

# The catalogue's settings by their keywords; the levels' black and white share theirs.
_SETTINGS = {}
for _setting in _engine.CATALOGUE:
    if _setting.keyword is not None:
        _SETTINGS.setdefault(_setting.keyword, []).append(_setting)
# The keywords that set a part of the request, in the catalogue's order.
_REQUEST = tuple(keyword for keyword, entries in _SETTINGS.items() if entries[0].in_request)


def setting(keyword):
    """The catalogue's setting of a keyword that names one setting."""
    (entry,) = _SETTINGS[keyword]
    return entry


def default(keyword):
    """The keyword's default as Python gives it: a bool for a flag, a name for a choice, a
    tuple for the levels."""
    entries = _SETTINGS[keyword]
    if len(entries) > 1:
        return tuple(entry.default for entry in entries)
    entry = entries[0]
    if entry.kind == "flag":
        return bool(entry.default)
    if entry.kind == "choice":
        return entry.choices[entry.default]
    return entry.default


# Every keyword that sets a part of the request, with its default.
REQUEST_KEYWORDS = {keyword: default(keyword) for keyword in _REQUEST}


def whole_number(name, value):
    """An int from any integral value but bool; TypeError otherwise."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be a whole number, not {value!r}")
    return int(value)


def _field(name, value, entry):
    """A whole number for a request field; one beyond 32 bits is out of any range."""
    number = whole_number(name, value)
    if not _INT32[0] <= number <= _INT32[1]:
        raise ValueError(f"{name} must be from {entry.min} to {entry.max}, not {number}")
    return number


def _choice(keyword, value, entry):
    """The index of one of a choice's names, in any case."""
    names = entry.choices
    if not isinstance(value, str) or value.casefold() not in names:
        raise ValueError(f"{keyword} must be {', '.join(names[:-1])} or {names[-1]}, "
                         f"not {value!r}")
    return names.index(value.casefold())


def flag(name, value):
    if not isinstance(value, (bool, np.bool_)) and value not in (0, 1):
        raise TypeError(f"{name} must be True or False, not {value!r}")
    return bool(value)


def _sentence(text):
    return text[0].upper() + text[1:]


def _span(entry):
    span = f"From {entry.min}" if entry.max == _INT32[1] else f"From {entry.min} to {entry.max}"
    if entry.odd:
        span += ", odd"
    return span + ", 0 off" if entry.zero_is_off else span


def _needs(entry):
    """What the setting needs, in keywords: " Needs ``invert=True``."."""
    if entry.needs is None:
        return ""
    other = f"{entry.needs.keyword}=True" if entry.needs.kind == "flag" else entry.needs.keyword
    return f" Needs ``{other}``."


def _settings_entries():
    """(name and type, description) of each of the request's keywords: the catalogue's
    ranges, defaults, words and relations, with what only Python takes."""
    entries = []
    for keyword in _REQUEST:
        found = _SETTINGS[keyword]
        entry = found[0]
        if len(found) == 2:  # the levels: (black, white)
            black, white = found
            entries.append((
                f"levels : (black, white), default {default('levels')}",
                f"{black.min} <= black < white <= {white.max}: black is "
                f"{black.description}; white is {white.description}."))
        elif entry.kind == "choice":
            names = ", ".join(f'"{name}"' for name in entry.choices)
            text = f"{_sentence(entry.description)}."
            if keyword == "type":
                text += (' The full names ("' + entry.choice_labels[0] + '", ..., "' +
                         entry.choice_labels[-1] + '") are taken too, in any case.')
            entries.append((f'{keyword} : {{{names}}}, default "{default(keyword)}"', text))
        elif entry.kind == "flag":
            text = f"{_sentence(entry.description)}."
            if keyword == "screen":
                text += (" A stack's screen colour is its first frame's, for every frame. The "
                         "plate needs the whole image, so ``keyfade.dask.key`` refuses it.")
            entries.append((f"{keyword} : bool, default {default(keyword)}", text))
        elif keyword == "tolerance":
            entries.append((
                f'tolerance : int or "auto", default {entry.default}',
                f'{_span(entry)}: {entry.description}. "auto" chooses it from the image, as '
                f'`auto_tolerance` does.'))
        else:
            entries.append(_entry(keyword))
    return entries


def _entry(keyword):
    """(name and type, description) of a whole-number or flag keyword."""
    entry = setting(keyword)
    if entry.kind == "flag":
        return (f"{keyword} : bool, default {default(keyword)}",
                f"{_sentence(entry.description)}.{_needs(entry)}")
    return (f"{keyword} : int, default {entry.default}",
            f"{_span(entry)}: {entry.description}.{_needs(entry)}")


def _numpydoc(entries):
    lines = []
    for header, description in entries:
        lines.append(f"    {header}\n")
        lines += [f"{line}\n" for line in textwrap.wrap(
            description, 88, initial_indent=" " * 8, subsequent_indent=" " * 8)]
    return "".join(lines)


def _with_request_keywords(signature):
    """The signature with the request's keywords, each with its default, in place of
    ``**settings``, so that help() and inspect show every keyword the function takes."""
    parameters = []
    for parameter in signature.parameters.values():
        if parameter.kind is inspect.Parameter.VAR_KEYWORD:
            parameters += [inspect.Parameter(keyword, inspect.Parameter.KEYWORD_ONLY,
                                             default=value)
                           for keyword, value in REQUEST_KEYWORDS.items()]
        else:
            parameters.append(parameter)
    return signature.replace(parameters=parameters)


_Function = TypeVar("_Function", bound=Callable[..., Any])


def documented(function: _Function) -> _Function:
    """Puts the numpydoc entries of the request's keywords where the docstring says
    ``<settings>`` (and of ``sample``, ``mask`` and ``compression`` where it names them so),
    indented as the docstring is, all made from the catalogue; and gives the function a
    signature that lists the request's keywords in place of ``**settings``."""
    marker = "    <settings>\n"
    function.__signature__ = _with_request_keywords(inspect.signature(function))
    if function.__doc__ and marker in function.__doc__:
        function.__doc__ = function.__doc__.replace(marker, _numpydoc(_settings_entries()))
    tolerance = setting("tolerance")
    if function.__doc__:
        function.__doc__ = function.__doc__.replace(
            "<tolerance range>", f"from {tolerance.min} to {tolerance.max}")
    # The keywords beside the request's that the catalogue describes: "    <sample>".
    for keyword in ("sample", "mask", "compression"):
        marker = f"    <{keyword}>\n"
        if function.__doc__ and marker in function.__doc__:
            function.__doc__ = function.__doc__.replace(marker, _numpydoc([_entry(keyword)]))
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
    # The screen key finds its colour from the image when none is given.
    screen = flag("screen", values["screen"]) if "screen" in values else False
    request.set_keys([] if screen and len(keys) == 0 else key_colours(keys))
    for keyword in _REQUEST:
        value, entries = values[keyword], _SETTINGS[keyword]
        entry = entries[0]
        if len(entries) == 2:  # the levels: (black, white)
            if not isinstance(value, (tuple, list)) or len(value) != 2:
                raise TypeError(f"{keyword} must be ({entries[0].words.split()[-1]}, "
                                f"{entries[1].words.split()[-1]}), not {value!r}")
            for part, given in zip(entries, value):
                request.set(part.words, _field(part.words, given, part))
        elif keyword == "type":
            request.set(entry.words, key_type_number(value))
        elif keyword == "tolerance" and isinstance(value, str):
            if value != "auto":
                raise ValueError(f"tolerance must be from {entry.min} to {entry.max} or 'auto', "
                                 f"not {value!r}")
            request.auto_tolerance = True
        elif entry.kind == "choice":
            request.set(entry.words, _choice(keyword, value, entry))
        elif entry.kind == "flag":
            request.set(entry.words, flag(keyword, value))
        else:
            request.set(entry.words, _field(keyword, value, entry))
    problem = request.problem()
    if problem:
        raise ValueError(problem)
    return request


def _checked(keyword, value):
    """A whole number that keeps the catalogue's rules for the keyword; ValueError in the
    catalogue's words otherwise."""
    number = whole_number(keyword, value)
    problem = _engine.value_problem(keyword, number)
    if problem:
        raise ValueError(problem)
    return number


def compression_of(compression):
    """PNG's and TIFF's deflate level, as the catalogue ranges it."""
    return _checked("compression", compression)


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
    if number % 2 == 1 and number > _INT32[1]:
        # A square wider than any image is clipped to it all the same.
        return _INT32[1]
    return _checked("sample", number)


def pick_of(pick, several=True):
    """(x, y) as whole numbers inside any image; ``several`` when a list of picks would do."""
    if not isinstance(pick, (tuple, list)) or len(pick) != 2:
        taken = "(x, y) or a list of them" if several else "(x, y)"
        raise TypeError(f"pick must be {taken}, not {pick!r}")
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


def screen_of(settings):
    """Whether the keywords ask for the screen key, read as any flag is (True, 1, numpy's
    bool), so that it needs no key colour however it is given."""
    return flag("screen", settings.get("screen", False))


def keys_and_picks(key, pick, sample, screen=False):
    """The given key colours (as key_colours reads them) and the picks, after them. TypeError
    when there is neither (but for the screen key, which finds its colour), or a sample
    without a pick."""
    picks = picks_of(pick)
    if sample != 1 and not picks:
        raise TypeError("sample needs pick")
    if key is None and not picks and not screen:
        raise TypeError("key must be (r, g, b) or a list of them, or give pick=(x, y)")
    return (key_colours(key) if key is not None else []), picks, sample_of(sample)
