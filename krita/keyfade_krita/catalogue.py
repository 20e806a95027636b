"""The settings as the engine's catalogue declares them: each one's dialog label, range,
default and description, looked up by the words that name it ("levels black")."""

from keyfade import _engine

_RECORDS = {record.words: record for record in _engine.CATALOGUE}


def label(words):
    """The dialog's label in Qt's form: the mnemonic letter after '&'."""
    return _RECORDS[words].dialog_label.replace("&", "&&").replace("_", "&", 1)


def span(words):
    """(lowest, highest a control offers, default) of a whole-number setting."""
    record = _RECORDS[words]
    return record.min, record.widget_max, record.default


def description(words):
    """The setting's description as a tooltip, in Krita's spelling ("color")."""
    text = _RECORDS[words].description.replace("colour", "color").replace("Colour", "Color")
    return text[:1].upper() + text[1:]


def combine_labels():
    return tuple(_RECORDS["combine"].choice_labels)
