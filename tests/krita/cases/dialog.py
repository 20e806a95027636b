"""The dialog from the Filter menu: it starts from the border's color with Invert on, a click
on the preview picks the key, Auto sets the tolerance, an engine error is a message box, OK
gives keyfade-batch's bytes, the values are remembered and Reset goes back. It leaves a
screenshot, dialog.png, in the work folder."""

import os

import numpy as np
from krita import Krita
from PyQt5.QtCore import Qt, QTimer
from PyQt5.QtTest import QTest
from PyQt5.QtWidgets import QApplication

import keyfade
from keyfade_krita import dialog_values, key_dialog
from keyfade_krita.extension import ACTION_ID
from keyfade_krita.key_dialog import KeyDialog
from kritacase import (WORK, batch_key, check, layer_names, message_box_text, new_document,
                       open_image, rgba_of, settle, test_png)


def with_dialog(drive):
    """Opens the dialog from its action and runs drive(dialog) inside it; re-raises what
    drive raised once the dialog has closed."""
    failures = []

    def find():
        dialog = QApplication.activeModalWidget()
        if not isinstance(dialog, KeyDialog):
            QTimer.singleShot(100, find)
            return
        try:
            drive(dialog)
        except BaseException as error:  # noqa: BLE001 - raised again below
            failures.append(error)
            dialog.reject()
    QTimer.singleShot(200, find)
    Krita.instance().action(ACTION_ID).trigger()
    if failures:
        raise failures[0]


def run():
    document = open_image(test_png())
    node = document.activeNode()
    original = rgba_of(node, document).copy()
    at_ok = {}

    def first_use(dialog):
        values = dialog.values()
        check(values["keys"] == [[40, 200, 70]], f"the first key is {values['keys']}")
        check(values["invert"], "Invert is off at the start")
        check(values == dialog_values.defaults((40, 200, 70)), f"the start: {values}")
        # A click on the preview picks the mean of the sample square there.
        dialog.sample.setValue(3)
        picks = []
        dialog.preview.picked.connect(lambda x, y: picks.append((x, y)))
        QTest.mouseClick(dialog.preview, Qt.LeftButton, Qt.NoModifier,
                         dialog.preview.rect().center())
        check(len(picks) == 1, "the click picked nothing")
        expected = list(keyfade.picked_key(original, picks[0], sample=3))
        check(dialog.values()["keys"] == [expected],
              f"the click at {picks[0]} picked {dialog.values()['keys']}, not {expected}")
        dialog._set_selected_key((40, 200, 70))
        dialog.add_key.click()
        dialog._set_selected_key((60, 180, 90))
        check(dialog.values()["keys"] == [[40, 200, 70], [60, 180, 90]], "the second key")
        # Key type 7, the screen key: no invert, unblend or Auto of its own, one key.
        dialog.type.setCurrentIndex(dialog_values.SCREEN_TYPE)
        check(dialog.type.currentIndex() == 7 and dialog.type.currentText() == "Screen",
              f"type {dialog.type.currentIndex()} is {dialog.type.currentText()}")
        check(not dialog.invert.isEnabled() and not dialog.auto.isEnabled()
              and not dialog.add_key.isEnabled(), "the screen key's controls")
        keywords = dialog_values.keywords(dialog.values())
        check(keywords["screen"] and "invert" not in keywords and "type" not in keywords
              and keywords["key"] == [(40, 200, 70)], f"the screen key's keywords {keywords}")
        check(dialog.problem.isHidden(), f"the screen preview failed: {dialog.problem.text()}")
        dialog.type.setCurrentIndex(1)
        dialog.auto.click()
        keywords = dialog_values.keywords(dialog.values())
        auto = keyfade.auto_tolerance(original, key=keywords["key"], type="hsv")
        check(dialog.tolerance.value() == auto, f"Auto set {dialog.tolerance.value()}, not {auto}")
        dialog.unblend_on.setChecked(True)
        dialog.unblend.setValue(3)
        dialog.feather.setValue(1)
        check(dialog.problem.isHidden(), f"the preview failed: {dialog.problem.text()}")
        settle(0.3)
        dialog.grab().save(os.path.join(WORK, "dialog.png"))

        # An engine error on OK is a message box; the dialog stays open.
        real = key_dialog.key_layer
        key_dialog.key_layer = lambda *a, **k: (_ for _ in ()).throw(
            ValueError("unblend needs invert"))
        try:
            text = message_box_text(dialog.buttons.button(dialog.buttons.Ok).click)
        finally:
            key_dialog.key_layer = real
        check(text == "Unblend needs invert", f"the error showed as {text!r}")
        check(dialog.isVisible(), "the dialog closed on an error")
        check(len(layer_names(document)) == 1, "a layer was added despite the error")

        at_ok.update(dialog.values())
        dialog.buttons.button(dialog.buttons.Ok).click()

    with_dialog(first_use)
    settle()
    check(layer_names(document) == [("Background", False), ("Background (keyed)", True)],
          f"after OK the layers are {layer_names(document)}")
    keyed = document.rootNode().childNodes()[-1]
    expected = batch_key(original, dialog_values.keywords(at_ok))
    check(np.array_equal(rgba_of(keyed, document), expected),
          "OK did not give keyfade-batch's bytes")

    def second_use(dialog):
        check(dialog.values() == at_ok, f"the dialog did not remember: {dialog.values()}")
        dialog.buttons.button(dialog.buttons.Reset).click()
        check(dialog.values() == dialog.start_values, "Reset did not go back to the start")
        dialog.reject()

    # On the image opened afresh, whose view's active layer is its own.
    document = open_image(test_png("again.png"))
    with_dialog(second_use)
    check(len(layer_names(document)) == 1, "Cancel added a layer")

    # A layer larger than the preview shows scaled down, in the layer's own colors.
    large = new_document("RGBA", "U8", "large", 1300, 700)
    layer = large.activeNode()
    layer.setPixelData(bytes([200, 100, 50, 255]) * (1300 * 700), 0, 0, 1300, 700)
    large.refreshProjection()
    large.waitForDone()
    dialog = KeyDialog(large, layer)
    check(dialog.preview.factor < 1.0 and dialog.preview.source.shape == (345, 640, 4),
          f"the preview of 1300 x 700 is {dialog.preview.source.shape}")
    check((dialog.preview.source == [200, 100, 50, 255]).all(), "the scaled preview's colors")
    check(dialog.start_values["keys"] == [[50, 100, 200]],
          f"the border key {dialog.start_values['keys']}")
    dialog.deleteLater()
