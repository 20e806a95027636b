#pragma once
// The memory of the arrays the engine hands back, kept for the next arrays of the same size
// once numpy lets them go. A fresh array's pages come zeroed from the kernel, which costs
// about as much as keying into them; a stream of images of one size pays that only for the
// first two.

#include <pybind11/numpy.h>

#include <cstddef>
#include <vector>

namespace keyfade::python {

// A new C-contiguous array of bytes of this shape, on kept memory when there is some of its
// size. Its contents are undefined. Call with the GIL held.
pybind11::array_t<std::uint8_t> NewByteArray(const std::vector<pybind11::ssize_t>& shape);

}  // namespace keyfade::python
