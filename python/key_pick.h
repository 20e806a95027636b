#pragma once
// The key colour picked from an array as the batch tool picks it from a file: the mean of
// a size x size square around (x, y), clipped to the image.

#include <pybind11/numpy.h>

#include <cstdint>

namespace keyfade::python {

// `image` is H x W x 3 or 4 bytes with any strides. Throws pybind11::value_error when
// (x, y) lies outside the image or size is not an odd whole number from 1.
pybind11::tuple PickedKey(const pybind11::array& image, std::int64_t x, std::int64_t y,
                          std::int64_t size);

}  // namespace keyfade::python
