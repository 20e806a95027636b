#pragma once
// Keying numpy arrays: an H x W x 3 or H x W x 4 array of bytes with any strides, read as
// RGB or RGBA, into a new H x W x 4 array or an H x W alpha plane.

#include <pybind11/numpy.h>

#include <optional>

#include "keying/key_request.h"

namespace keyfade::python {

// The colours of `image` with their keyed alpha, in a new C-contiguous H x W x 4 array, or in
// `into` (C-contiguous H x W x 4 bytes, writeable; the image itself keys it in place, any
// other overlap is the caller's to refuse). Throws pybind11::type_error for an array that is
// not H x W x 3 or 4 bytes, and pybind11::value_error with the request's problem. The engine
// runs without the GIL.
pybind11::array KeyArray(const KeyRequest& request, const pybind11::array& image, int threads,
                         const std::optional<pybind11::array>& into);

// The keyed alpha of `image` alone, in a new H x W array; the image is left as it is.
pybind11::array_t<std::uint8_t> AlphaOfArray(const KeyRequest& request,
                                             const pybind11::array& image, int threads);

// How many of the image's pixels each tolerance 1..255 keeps first, for the request's keys
// (keying/tolerance_histogram.h): a new array of 256 counts, the first always 0.
pybind11::array_t<std::uint64_t> HistogramOfArray(const KeyRequest& request,
                                                  const pybind11::array& image, int threads);

}  // namespace keyfade::python
