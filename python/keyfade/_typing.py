"""The types that keyfade's signatures name."""

from typing import Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

#: A colour as (red, green, blue), each 0 to 255.
Colour = Tuple[int, int, int]
#: One key colour, or a list of them.
Keys = Union[Colour, Sequence[Colour]]
#: A pixel as (x, y), x from the left and y from the top.
Point = Tuple[int, int]
#: One pick, or a list of them.
Picks = Union[Point, Sequence[Point]]
#: An array of bytes (uint8), as keyfade takes and gives images.
ByteArray = npt.NDArray[np.uint8]
#: Counts, one for each tolerance 0 to 255.
Counts = npt.NDArray[np.uint64]
