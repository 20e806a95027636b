#pragma once
// The key colour picked from an array as the batch tool picks it from a file: the mean of
// a size x size square around (x, y), clipped to the image.

#include <pybind11/numpy.h>

#include <cstdint>

#include "python/array_keying.h"

namespace keyfade::python {

// The square that a pick reads in a columns x rows image, as (top, bottom, left, right) with
// the ends exclusive, the slices of an array that hold it. Throws pybind11::value_error when
// (x, y) lies outside the image or size is not an odd whole number from 1.
pybind11::tuple PickedSquare(std::int64_t columns, std::int64_t rows, std::int64_t x,
                             std::int64_t y, std::int64_t size);

// The (r, g, b) mean of that square in `image`, H x W x 3 or 4 bytes with any strides, its
// channels in `order`. Throws as PickedSquare does.
pybind11::tuple PickedKey(const pybind11::array& image, std::int64_t x, std::int64_t y,
                          std::int64_t size, ChannelOrder order);

// The (r, g, b) screen colour that the screen key finds in `image` (its border's commonest
// colour, keying/screen_colour.h), for a stack of frames to key its every frame with the first
// frame's colour. Throws as PickedKey does for an image of the wrong shape.
pybind11::tuple ScreenColourOfArray(const pybind11::array& image, ChannelOrder order);

}  // namespace keyfade::python
