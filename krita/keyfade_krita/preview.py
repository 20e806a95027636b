"""The dialog's preview: the layer keyed live, drawn over a checkerboard, where a click picks
a key. It shows a copy of the layer scaled to fit; keying that copy is what keeps an update
quick on a large layer."""

import time

import numpy as np
from PyQt5.QtCore import QPoint, QRect, QSize, Qt, pyqtSignal
from PyQt5.QtGui import QBrush, QColor, QImage, QPainter, QPixmap
from PyQt5.QtWidgets import QSizePolicy, QWidget

import keyfade

from keyfade_krita import layer_pixels

# The largest side of the scaled copy, in pixels.
PREVIEW_SIDE = 640
# The copy is small enough for one thread to key in a few milliseconds; starting the engine's
# threads for it costs more than it saves, and far more on a busy machine.
PREVIEW_THREADS = 1
_CHECK = 8


def _checkerboard():
    tile = QPixmap(2 * _CHECK, 2 * _CHECK)
    tile.fill(QColor(204, 204, 204))
    painter = QPainter(tile)
    painter.fillRect(0, 0, _CHECK, _CHECK, QColor(153, 153, 153))
    painter.fillRect(_CHECK, _CHECK, _CHECK, _CHECK, QColor(153, 153, 153))
    painter.end()
    return tile


# Krita's B, G, R, A bytes are Qt's (non-premultiplied) ARGB32 on a little-endian machine.
_FORMAT = QImage.Format_ARGB32


def _image_of(bgra):
    """A QImage over a contiguous B, G, R, A array (the array must outlive it)."""
    height, width = bgra.shape[:2]
    return QImage(bgra.data, width, height, 4 * width, _FORMAT)


def scaled_copy(bgra, side=PREVIEW_SIDE):
    """The layer scaled to fit a side x side square (never enlarged), as a new array of the
    same channel order, and the factor it was scaled by."""
    height, width = bgra.shape[:2]
    factor = min(1.0, side / max(width, height))
    if factor >= 1.0:
        return np.array(bgra), 1.0
    contiguous = np.ascontiguousarray(bgra)
    image = _image_of(contiguous)
    small = image.scaled(max(1, round(width * factor)), max(1, round(height * factor)),
                         Qt.IgnoreAspectRatio, Qt.SmoothTransformation)
    small = small.convertToFormat(_FORMAT)
    bits = small.constBits()
    bits.setsize(small.sizeInBytes())
    rows = np.frombuffer(bits, dtype=np.uint8).reshape(small.height(), small.bytesPerLine())
    copy = np.array(rows[:, :4 * small.width()]).reshape(small.height(), small.width(), 4)
    return copy, small.width() / width


class Preview(QWidget):
    """Shows the keyed copy; `picked(x, y)` gives a click's pixel of the full-size layer."""

    picked = pyqtSignal(int, int)

    def __init__(self, bgra, selection, parent=None):
        super().__init__(parent)
        self._full_width, self._full_height = bgra.shape[1], bgra.shape[0]
        self.source, self.factor = scaled_copy(bgra)
        self._selection = None
        if selection is not None:
            amounts = np.repeat(selection[:, :, None], 4, axis=2)
            self._selection = scaled_copy(amounts)[0][:, :, 0]
        self._shown = self.source
        self._checks = QBrush(_checkerboard())
        self.last_update_ms = 0.0
        self.setSizePolicy(QSizePolicy.Expanding, QSizePolicy.Expanding)
        self.setMinimumSize(360, 270)
        self.setCursor(Qt.CrossCursor)
        self.setToolTip("Click to pick the selected key from the layer")

    def sizeHint(self):
        return QSize(self.source.shape[1], self.source.shape[0]).boundedTo(QSize(520, 520))

    def update_keyed(self, keywords):
        """Keys the copy with keyfade.key's keywords and shows it; raises what keyfade raises."""
        start = time.perf_counter()
        keyed = keyfade.key(self.source, channels=layer_pixels.CHANNELS,
                            threads=PREVIEW_THREADS, **keywords)
        self._shown = layer_pixels.through_selection(self.source, keyed, self._selection)
        self.last_update_ms = (time.perf_counter() - start) * 1000.0
        self.update()

    def _target(self):
        """Where the copy is drawn: as large as fits, centred, its aspect kept."""
        height, width = self._shown.shape[:2]
        size = QSize(width, height).scaled(self.size(), Qt.KeepAspectRatio)
        return QRect(QPoint((self.width() - size.width()) // 2,
                            (self.height() - size.height()) // 2), size)

    def paintEvent(self, event):
        painter = QPainter(self)
        target = self._target()
        painter.fillRect(target, self._checks)
        shown = np.ascontiguousarray(self._shown)
        painter.setRenderHint(QPainter.SmoothPixmapTransform)
        painter.drawImage(target, _image_of(shown))
        painter.end()

    def mousePressEvent(self, event):
        if event.button() != Qt.LeftButton:
            return
        target = self._target()
        if not target.contains(event.pos()) or target.width() <= 0 or target.height() <= 0:
            return
        x = (event.pos().x() - target.x()) * self._full_width // target.width()
        y = (event.pos().y() - target.y()) * self._full_height // target.height()
        self.picked.emit(min(x, self._full_width - 1), min(y, self._full_height - 1))
