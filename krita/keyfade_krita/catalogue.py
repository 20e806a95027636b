"""The settings as the engine's catalogue declares them: each one's dialog label, range,
default and description, looked up by the words that name it ("levels black"). Where the
package predates its catalogue, the ranges and defaults come from its SETTINGS and the labels
are the GIMP dialog's words, which the catalogue holds too."""

from keyfade import _engine

_RECORDS = {record.words: record for record in getattr(_engine, "CATALOGUE", ())}

# The words of the package's SETTINGS, and the dialog's labels, for a package without them.
_SETTINGS_NAMES = {"tolerance": "tolerance", "unblend": "unblend", "levels black": "levels_black",
                   "levels white": "levels_white", "grow": "grow", "choke": "choke",
                   "feather": "feather"}
_LABELS = {"key colour": "Ke_ys:", "key type": "Key _type:", "tolerance": "To_lerance:",
           "curve": "_Non-linear tolerance", "invert": "_Invert",
           "combine": "Co_mbine with alpha:", "sample": "_Sample size:", "unblend": "Edge _width:",
           "levels black": "Levels _black:", "levels white": "Levels w_hite:", "grow": "_Grow:",
           "choke": "Cho_ke:", "feather": "_Feather:"}
_COMBINE_LABELS = ("Replace", "Multiply", "Minimum")
# The side of the sample square a dialog offers at most.
_SAMPLE_MAX = 101

OFFERED = bool(_RECORDS)


def _record(words):
    return _RECORDS.get(words)


def label(words):
    """The dialog's label in Qt's form: the mnemonic letter after '&'."""
    record = _record(words)
    text = record.dialog_label if record is not None and record.dialog_label else _LABELS[words]
    return text.replace("&", "&&").replace("_", "&", 1)


def span(words):
    """(lowest, highest a control offers, default) of a whole-number setting."""
    record = _record(words)
    if record is not None:
        return record.min, record.widget_max, record.default
    if words == "sample":
        return 1, _SAMPLE_MAX, 1
    return tuple(_engine.SETTINGS[_SETTINGS_NAMES[words]])


def description(words, fallback):
    """The setting's description as a tooltip, in Krita's spelling; `fallback` without a
    catalogue."""
    record = _record(words)
    if record is None or not record.description:
        return fallback
    text = record.description.replace("colour", "color").replace("Colour", "Color")
    return text[0].upper() + text[1:]


def combine_labels():
    record = _record("combine")
    if record is not None and record.choice_labels:
        return tuple(record.choice_labels)
    return _COMBINE_LABELS
