"""The plug-in's entry in Krita: the menu action and what it opens."""

from krita import Extension, Krita
from PyQt5.QtWidgets import QMessageBox

ACTION_ID = "keyfade_color_key_to_alpha"
ACTION_TEXT = "Color key to alpha…"
# Krita's Filter menu; a plug-in action goes to Tools → Scripts unless it names one.
MENU = "Filter"


def open_dialog():
    """Opens the dialog on the active layer, or says why it cannot."""
    from keyfade_krita import layer_pixels
    from keyfade_krita.key_dialog import TITLE, KeyDialog, error_text
    krita = Krita.instance()
    window = krita.activeWindow()
    parent = window.qwindow() if window is not None else None
    document = krita.activeDocument()
    node = document.activeNode() if document is not None else None
    problem = layer_pixels.problem_of(document, node)
    if problem:
        QMessageBox.warning(parent, TITLE, problem)
        return None
    try:
        dialog = KeyDialog(document, node, parent)
    except Exception as error:  # noqa: BLE001 - any failure is shown, never raised
        QMessageBox.critical(parent, TITLE, error_text(error))
        return None
    dialog.exec_()
    return dialog


class KeyfadeExtension(Extension):
    def setup(self):
        pass

    def createActions(self, window):
        action = window.createAction(ACTION_ID, ACTION_TEXT, MENU)
        action.setToolTip("Key the active layer's alpha by color")
        action.triggered.connect(open_dialog)


_registered = []


def register(krita):
    """Adds the extension once, however often the package is imported."""
    if not _registered:
        extension = KeyfadeExtension(krita)
        krita.addExtension(extension)
        _registered.append(extension)
