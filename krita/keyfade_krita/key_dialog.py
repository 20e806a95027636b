"""The Color key to alpha dialog: the settings in the words of the GIMP dialog and the batch
tool, a live preview, Reset, and OK, which keys the layer through key_layer."""

import numpy as np
from PyQt5.QtCore import Qt
from PyQt5.QtGui import QColor, QIcon, QPixmap
from PyQt5.QtWidgets import (QApplication, QCheckBox, QColorDialog, QComboBox, QDialog,
                             QDialogButtonBox, QFormLayout, QGroupBox, QHBoxLayout, QLabel,
                             QListWidget, QListWidgetItem, QMessageBox, QPushButton, QSlider,
                             QSpinBox, QVBoxLayout, QWidget)

import keyfade

from keyfade_krita import catalogue, dialog_values, layer_pixels
from keyfade_krita.key_layer import key_layer
from keyfade_krita.preview import Preview

TITLE = "Color key to alpha"
_REMOVES = "Removes the key colors and the colors near them; keeps the rest."
_KEEPS = "Keeps the key colors and the colors near them; removes the rest."
_SCREEN = ("Removes the screen behind the subject, with its spill; the first key is the "
           "screen's color.")


def border_key(bgra):
    """The color (r, g, b) the layer's border shows most, leaving out transparent pixels; a
    tie goes to the color met first. White when the border is all transparent."""
    border = np.concatenate([bgra[0], bgra[-1], bgra[1:-1, 0], bgra[1:-1, -1]])
    border = border[border[:, 3] != 0]
    if border.size == 0:
        return (255, 255, 255)
    packed = (border[:, 2].astype(np.uint32) | border[:, 1].astype(np.uint32) << 8
              | border[:, 0].astype(np.uint32) << 16)
    colors, first, counts = np.unique(packed, return_index=True, return_counts=True)
    best = np.lexsort((first, -counts))[0]
    color = int(colors[best])
    return (color & 0xff, (color >> 8) & 0xff, color >> 16)


def error_text(error):
    """What a person reads when keying fails: the engine's own sentence where it has one."""
    if isinstance(error, MemoryError):
        return "There is not enough memory to key this layer."
    text = str(error).strip()
    return text[0].upper() + text[1:] if text else f"Keying failed ({type(error).__name__})."


def _swatch(key):
    pixmap = QPixmap(16, 16)
    pixmap.fill(QColor(*key))
    return QIcon(pixmap)


def _buddy_label(words, buddy):
    """The setting's label for a row whose field is a layout: its mnemonic goes to `buddy`."""
    label = QLabel(catalogue.label(words))
    label.setBuddy(buddy)
    return label


class _Ranged(QWidget):
    """A slider with a spin box beside it, both on one value."""

    def __init__(self, low, high, on_change, parent=None):
        super().__init__(parent)
        self.slider = QSlider(Qt.Horizontal)
        self.spin = QSpinBox()
        for control in (self.slider, self.spin):
            control.setRange(low, high)
        self.slider.valueChanged.connect(self.spin.setValue)
        self.spin.valueChanged.connect(self.slider.setValue)
        self.spin.valueChanged.connect(lambda _: on_change())
        row = QHBoxLayout(self)
        row.setContentsMargins(0, 0, 0, 0)
        row.addWidget(self.slider, 1)
        row.addWidget(self.spin)

    def value(self):
        return self.spin.value()

    def setValue(self, value):
        self.spin.setValue(value)


class KeyDialog(QDialog):
    """The dialog on one paint layer of a document (one that problem_of accepts)."""

    def __init__(self, document, node, parent=None):
        super().__init__(parent)
        self.document, self.node = document, node
        width, height = layer_pixels.canvas_size(document)
        self.bgra = layer_pixels.read_bgra(node, width, height)
        selection = layer_pixels.read_selection(document, width, height)
        self.result_layer = None
        self._updating = False
        self.setWindowTitle(TITLE)

        self.preview = Preview(self.bgra, selection)
        self.preview.picked.connect(self._pick)
        self.problem = QLabel()
        self.problem.setWordWrap(True)
        self.problem.setStyleSheet("color: #c03030")
        self.problem.hide()
        left = QVBoxLayout()
        left.addWidget(self.preview, 1)
        left.addWidget(self.problem)

        form = QFormLayout()
        self.keys = QListWidget()
        self.keys.setMaximumHeight(96)
        self.keys.currentRowChanged.connect(lambda _: self._show_selected_key())
        self.color_button = QPushButton("Key color…")
        self.color_button.setToolTip("Choose the selected key color")
        self.color_button.clicked.connect(self._choose_color)
        self.add_key = QPushButton("Add key")
        self.add_key.setToolTip("Key one more color, besides those in the list")
        self.add_key.clicked.connect(self._add_key)
        self.remove_key = QPushButton("Remove key")
        self.remove_key.clicked.connect(self._remove_key)
        buttons = QHBoxLayout()
        for button in (self.color_button, self.add_key, self.remove_key):
            buttons.addWidget(button)
        key_box = QVBoxLayout()
        key_box.addWidget(self.keys)
        key_box.addLayout(buttons)
        key_box.addWidget(QLabel("or click the preview"))
        form.addRow(_buddy_label("key colour", self.keys), key_box)

        self.type = QComboBox()
        self.type.addItems(dialog_values.KEY_TYPE_TEXTS)
        self.type.currentIndexChanged.connect(lambda _: self._changed())
        self.type.setToolTip(catalogue.description("key type"))
        form.addRow(catalogue.label("key type"), self.type)

        self.tolerance = self._ranged("tolerance")
        self.tolerance.setToolTip(catalogue.description("tolerance"))
        self.auto = QPushButton("Auto")
        self.auto.setToolTip("The tolerance that best splits the layer into key and subject")
        self.auto.clicked.connect(self._auto_tolerance)
        tolerance_row = QHBoxLayout()
        tolerance_row.addWidget(self.tolerance, 1)
        tolerance_row.addWidget(self.auto)
        form.addRow(_buddy_label("tolerance", self.tolerance.spin), tolerance_row)

        self.curve = QCheckBox(catalogue.label("curve"))
        self.curve.setToolTip(catalogue.description("curve"))
        self.curve.toggled.connect(lambda _: self._changed())
        form.addRow("", self.curve)
        self.invert = QCheckBox(catalogue.label("invert"))
        self.invert.toggled.connect(lambda _: self._changed())
        self.invert_words = QLabel()
        self.invert_words.setWordWrap(True)
        invert_box = QVBoxLayout()
        invert_box.addWidget(self.invert)
        invert_box.addWidget(self.invert_words)
        form.addRow("", invert_box)

        self.combine = QComboBox()
        self.combine.addItems(catalogue.combine_labels()[:len(dialog_values.COMBINE_TEXTS)])
        self.combine.setToolTip(catalogue.description("combine"))
        self.combine.currentIndexChanged.connect(lambda _: self._changed())
        form.addRow(catalogue.label("combine"), self.combine)

        self.sample = QSpinBox()
        self.sample.setRange(1, dialog_values.SAMPLE_MAX)
        self.sample.setSingleStep(2)
        self.sample.setToolTip(catalogue.description("sample"))
        self.sample.valueChanged.connect(self._sample_changed)
        form.addRow(catalogue.label("sample"), self.sample)

        matte = QGroupBox("Matte")
        matte_form = QFormLayout(matte)
        self.unblend_on = QCheckBox("Remove the key color from edges")
        self.unblend_on.setToolTip("Soft edges keep some of the key color; this takes it out of "
                                   "them, so that they blend with a new background")
        self.unblend_on.toggled.connect(lambda _: self._changed())
        matte_form.addRow(self.unblend_on)
        self.unblend = self._matte_row(matte_form, "unblend", low=1)
        self.black = self._matte_row(matte_form, "levels black")
        self.white = self._matte_row(matte_form, "levels white")
        self.grow = self._matte_row(matte_form, "grow")
        self.choke = self._matte_row(matte_form, "choke")
        self.feather = self._matte_row(matte_form, "feather")

        right = QVBoxLayout()
        right.addLayout(form)
        right.addWidget(matte)
        right.addStretch(1)
        self.buttons = QDialogButtonBox(QDialogButtonBox.Ok | QDialogButtonBox.Cancel
                                        | QDialogButtonBox.Reset)
        self.buttons.accepted.connect(self.accept)
        self.buttons.rejected.connect(self.reject)
        self.buttons.button(QDialogButtonBox.Reset).clicked.connect(self.reset)
        right.addWidget(self.buttons)

        columns = QHBoxLayout(self)
        columns.addLayout(left, 1)
        columns.addLayout(right)

        self.start_values = dialog_values.defaults(border_key(self.bgra))
        self.set_values(self._remembered())

    def _ranged(self, words, low=None):
        setting_low, high, _ = catalogue.span(words)
        return _Ranged(setting_low if low is None else max(low, setting_low), high, self._changed)

    def _matte_row(self, form, words, low=None):
        control = self._ranged(words, low)
        control.setToolTip(catalogue.description(words))
        form.addRow(catalogue.label(words), control)
        return control

    # Krita's settings, where the values are kept between uses.
    def _remembered(self):
        try:
            from krita import Krita
            text = Krita.instance().readSetting(dialog_values.SETTINGS_GROUP,
                                                dialog_values.SETTINGS_ENTRY, "")
        except ImportError:
            text = ""
        if not text:
            return self.start_values
        remembered = dialog_values.from_text(text, self.start_values)
        return remembered

    def _remember(self):
        try:
            from krita import Krita
        except ImportError:
            return
        Krita.instance().writeSetting(dialog_values.SETTINGS_GROUP, dialog_values.SETTINGS_ENTRY,
                                      dialog_values.to_text(self.values()))

    def values(self):
        return {
            "keys": [list(self.keys.item(i).data(Qt.UserRole)) for i in range(self.keys.count())],
            "type": self.type.currentIndex(),
            "tolerance": self.tolerance.value(),
            "curve": self.curve.isChecked(),
            "invert": self.invert.isChecked(),
            "combine": self.combine.currentIndex(),
            "sample": self.sample.value(),
            "unblend_on": self.unblend_on.isChecked(),
            "unblend": self.unblend.value(),
            "levels": [self.black.value(), self.white.value()],
            "grow": self.grow.value(),
            "choke": self.choke.value(),
            "feather": self.feather.value(),
        }

    def set_values(self, values):
        self._updating = True
        try:
            self.keys.clear()
            for key in values["keys"]:
                self._append_key(key)
            self.keys.setCurrentRow(0)
            self.type.setCurrentIndex(values["type"])
            self.tolerance.setValue(values["tolerance"])
            self.curve.setChecked(values["curve"])
            self.invert.setChecked(values["invert"])
            self.combine.setCurrentIndex(values["combine"])
            self.sample.setValue(values["sample"])
            self.unblend_on.setChecked(values["unblend_on"])
            self.unblend.setValue(values["unblend"])
            self.black.setValue(values["levels"][0])
            self.white.setValue(values["levels"][1])
            self.grow.setValue(values["grow"])
            self.choke.setValue(values["choke"])
            self.feather.setValue(values["feather"])
        finally:
            self._updating = False
        self._show_selected_key()
        self._changed()

    def reset(self):
        self.set_values(self.start_values)

    def _append_key(self, key):
        item = QListWidgetItem(_swatch(key), "{}, {}, {}".format(*key))
        item.setData(Qt.UserRole, list(key))
        self.keys.addItem(item)

    def _set_selected_key(self, key):
        item = self.keys.currentItem()
        if item is None:
            return
        item.setData(Qt.UserRole, list(key))
        item.setIcon(_swatch(key))
        item.setText("{}, {}, {}".format(*key))
        self._show_selected_key()
        self._changed()

    def _show_selected_key(self):
        item = self.keys.currentItem()
        if item is not None:
            key = item.data(Qt.UserRole)
            self.color_button.setIcon(_swatch(key))
        self.add_key.setEnabled(self.keys.count() < dialog_values.MAX_KEYS
                                and not self._screen())
        self.remove_key.setEnabled(self.keys.count() > 1)

    def _add_key(self):
        if self.keys.count() >= dialog_values.MAX_KEYS:
            return
        current = self.keys.currentItem()
        self._append_key(current.data(Qt.UserRole) if current else (255, 255, 255))
        self.keys.setCurrentRow(self.keys.count() - 1)
        self._changed()

    def _remove_key(self):
        if self.keys.count() <= 1:
            return
        self.keys.takeItem(self.keys.currentRow())
        self._show_selected_key()
        self._changed()

    def _choose_color(self):
        item = self.keys.currentItem()
        if item is None:
            return
        chosen = QColorDialog.getColor(QColor(*item.data(Qt.UserRole)), self, "Key color")
        if chosen.isValid():
            self._set_selected_key((chosen.red(), chosen.green(), chosen.blue()))

    def _pick(self, x, y):
        try:
            key = picked_key(self.bgra, x, y, self.sample.value())
        except Exception as error:  # noqa: BLE001 - any failure is shown, never raised
            QMessageBox.critical(self, TITLE, error_text(error))
            return
        self._set_selected_key(key)

    def _sample_changed(self, value):
        if value % 2 == 0:
            self.sample.setValue(value + 1 if value < dialog_values.SAMPLE_MAX else value - 1)

    def _auto_tolerance(self):
        keywords = dialog_values.keywords(self.values())
        try:
            tolerance = keyfade_auto_tolerance(self.bgra, keywords)
        except Exception as error:  # noqa: BLE001 - any failure is shown, never raised
            QMessageBox.critical(self, TITLE, error_text(error))
            return
        self.tolerance.setValue(tolerance)

    def _screen(self):
        return self.type.currentIndex() == dialog_values.SCREEN_TYPE

    def _changed(self):
        if self._updating:
            return
        if self.black.value() >= self.white.value():
            self._updating = True
            if self.sender() is self.white.spin or self.white.value() <= 1:
                self.black.setValue(self.white.value() - 1)
            else:
                self.white.setValue(self.black.value() + 1)
            self._updating = False
        screen = self._screen()
        removed = self.invert.isChecked()
        self.invert_words.setText(_SCREEN if screen else _REMOVES if removed else _KEEPS)
        # The screen key always removes the screen and cleans the edges itself.
        self.invert.setEnabled(not screen)
        self.unblend_on.setEnabled(removed and not screen)
        self.unblend.setEnabled(removed and not screen and self.unblend_on.isChecked())
        self.auto.setEnabled(not screen)
        self._show_selected_key()
        try:
            self.preview.update_keyed(
                dialog_values.preview_keywords(self.values(), self.preview.factor))
            self.problem.hide()
        except Exception as error:  # noqa: BLE001 - any failure is shown, never raised
            self.problem.setText(error_text(error))
            self.problem.show()

    def accept(self):
        keywords = dialog_values.keywords(self.values())
        QApplication.setOverrideCursor(Qt.WaitCursor)
        try:
            self.result_layer = key_layer(self.document, self.node, **keywords)
        except Exception as error:  # noqa: BLE001 - any failure is shown, never raised
            QApplication.restoreOverrideCursor()
            QMessageBox.critical(self, TITLE, error_text(error))
            return
        QApplication.restoreOverrideCursor()
        self._remember()
        super().accept()


def picked_key(bgra, x, y, sample):
    """The engine's own pick on the layer's pixels (the mean of the sample square), as (r, g,
    b), so that the key is the one keyfade-batch --pick takes."""
    return keyfade.picked_key(bgra, (x, y), sample=sample, channels=layer_pixels.CHANNELS)


def keyfade_auto_tolerance(bgra, keywords):
    """The tolerance that keyfade-batch --tolerance auto chooses for the whole layer."""
    settings = {name: keywords[name] for name in ("key", "type", "curve")}
    return int(keyfade.auto_tolerance(bgra, channels=layer_pixels.CHANNELS, **settings))
