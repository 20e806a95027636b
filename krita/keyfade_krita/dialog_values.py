"""The dialog's values: their defaults, the keywords of keyfade.key they stand for, and their
form in Krita's settings. Ranges and defaults come from the engine's catalogue."""

import json

from keyfade import _engine

from keyfade_krita import catalogue

# The screen key is key type 7, "Screen", after the engine's colour-difference types
# (keyfade.key's screen=True).
KEY_TYPE_SHORT_FORMS = tuple(_engine.KEY_TYPE_SHORT_FORMS)
SCREEN_TYPE = len(_engine.KEY_TYPE_TEXTS)
KEY_TYPE_TEXTS = tuple(_engine.KEY_TYPE_TEXTS) + ("Screen",)
COMBINE_TEXTS = tuple(_engine.COMBINE_TEXTS)
MAX_KEYS = _engine.MAX_KEYS
# The sample square's side: odd, from 1 to this.
SAMPLE_MAX = catalogue.span("sample")[1]

# Where the dialog keeps its values between uses: Krita's own settings (kritarc).
SETTINGS_GROUP = "keyfade_krita"
SETTINGS_ENTRY = "dialog"


def _default(words):
    return catalogue.span(words)[2]


def defaults(key=(255, 255, 255)):
    """The values the dialog starts from, or goes back to on Reset: one key, removed."""
    return {
        "keys": [list(key)],
        "type": 0,
        "tolerance": _default("tolerance"),
        "curve": False,
        "invert": True,
        "combine": 0,
        "sample": 1,
        "unblend_on": False,
        "unblend": max(1, _default("unblend")),
        "levels": [_default("levels black"), _default("levels white")],
        "grow": _default("grow"),
        "choke": _default("choke"),
        "feather": _default("feather"),
    }


def _within(value, low, high, fallback):
    if isinstance(value, bool) or not isinstance(value, int):
        return fallback
    return min(max(value, low), high)


def _ranged(values, name, words, fallback):
    low, high, _ = catalogue.span(words)
    return _within(values.get(name), low, high, fallback)


def cleaned(values, fallback):
    """`values` (read from the settings, so possibly from another version or edited by hand)
    with every entry missing or out of range taken from `fallback`."""
    result = dict(fallback)
    if not isinstance(values, dict):
        return result
    keys = values.get("keys")
    if (isinstance(keys, list) and 1 <= len(keys) <= MAX_KEYS
            and all(isinstance(k, list) and len(k) == 3
                    and all(isinstance(c, int) and not isinstance(c, bool) and 0 <= c <= 255
                            for c in k) for k in keys)):
        result["keys"] = [list(k) for k in keys]
    result["type"] = _within(values.get("type"), 0, len(KEY_TYPE_TEXTS) - 1, fallback["type"])
    for name in ("curve", "invert", "unblend_on"):
        if isinstance(values.get(name), bool):
            result[name] = values[name]
    result["combine"] = _within(values.get("combine"), 0, len(COMBINE_TEXTS) - 1,
                                fallback["combine"])
    sample = _within(values.get("sample"), 1, SAMPLE_MAX, fallback["sample"])
    result["sample"] = sample if sample % 2 == 1 else fallback["sample"]
    for name in ("tolerance", "grow", "choke", "feather"):
        result[name] = _ranged(values, name, name, fallback[name])
    result["unblend"] = max(1, _ranged(values, "unblend", "unblend", fallback["unblend"]))
    levels = values.get("levels")
    if isinstance(levels, list) and len(levels) == 2:
        black = _within(levels[0], *catalogue.span("levels black")[:2], None)
        white = _within(levels[1], *catalogue.span("levels white")[:2], None)
        if black is not None and white is not None and black < white:
            result["levels"] = [black, white]
    return result


def to_text(values):
    return json.dumps(values, sort_keys=True)


def from_text(text, fallback):
    try:
        return cleaned(json.loads(text), fallback)
    except (TypeError, ValueError):
        return dict(fallback)


def keywords(values):
    """The keywords of keyfade.key (and key_layer) that the values stand for."""
    if values["type"] == SCREEN_TYPE:
        # The screen key measures the screen behind each pixel itself: one key (the screen's
        # colour), no type, no invert (it always removes the screen), no unblend, no auto.
        return {
            "key": [tuple(values["keys"][0])],
            "screen": True,
            "tolerance": values["tolerance"],
            "curve": values["curve"],
            "combine": COMBINE_TEXTS[values["combine"]],
            "levels": tuple(values["levels"]),
            "grow": values["grow"],
            "choke": values["choke"],
            "feather": values["feather"],
        }
    return {
        "key": [tuple(k) for k in values["keys"]],
        "type": KEY_TYPE_SHORT_FORMS[values["type"]] if values["type"] < len(KEY_TYPE_SHORT_FORMS)
        else KEY_TYPE_TEXTS[values["type"]],
        "tolerance": values["tolerance"],
        "curve": values["curve"],
        "invert": values["invert"],
        "combine": COMBINE_TEXTS[values["combine"]],
        "unblend": values["unblend"] if values["unblend_on"] and values["invert"] else 0,
        "levels": tuple(values["levels"]),
        "grow": values["grow"],
        "choke": values["choke"],
        "feather": values["feather"],
    }


def preview_keywords(values, factor):
    """keywords() for a preview `factor` times the layer's size: the radii shrink with it (to
    at least 1 where they are set), so that the preview shows what the layer will get."""
    result = keywords(values)
    if factor < 1.0:
        for name in ("unblend", "grow", "choke", "feather"):
            if result.get(name, 0) > 0:
                result[name] = max(1, int(result[name] * factor + 0.5))
    return result
