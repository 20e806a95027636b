#pragma once
// Keying numpy arrays: an H x W x 3 or H x W x 4 array of bytes with any strides, read as
// RGB or RGBA (or, for OpenCV's arrays, BGR or BGRA), into a new H x W x 4 array in the same
// channel order or an H x W alpha plane. A stack of frames, N x H x W x C, is keyed frame by
// frame with the same keyers, into N x H x W x 4 or N x H x W.

#include <pybind11/numpy.h>

#include <optional>

#include "keying/key_request.h"

namespace keyfade::python {

// Which of the first three channels is red and which blue.
enum class ChannelOrder { kRgb, kBgr };

// Throws pybind11::type_error, in the words of the functions below, when `image` is not an
// H x W x 3 or 4 array of bytes (or, with `stacks`, a stack of them).
void CheckImage(const pybind11::array& image, bool stacks);

// The colours of `image` with their keyed alpha, in a new C-contiguous array, or in `into`
// (C-contiguous bytes of the result's shape, writeable; the image itself keys it in place, any
// other overlap is the caller's to refuse). Throws pybind11::type_error for an array that is
// not H x W x 3 or 4 bytes (or a stack of them), and pybind11::value_error with the request's
// problem. The engine runs without the GIL.
pybind11::array KeyArray(const KeyRequest& request, const pybind11::array& image, int threads,
                         const std::optional<pybind11::array>& into, ChannelOrder order);

// The keyed alpha of `image` alone, in a new H x W (or N x H x W) array or in `into`, which is
// C-contiguous bytes of that shape and writeable; the image is left as it is.
pybind11::array AlphaOfArray(const KeyRequest& request, const pybind11::array& image, int threads,
                             const std::optional<pybind11::array>& into, ChannelOrder order);

// How many of the image's pixels each tolerance 1..255 keeps first, for the request's keys
// (keying/tolerance_histogram.h): a new array of 256 counts, the first always 0.
pybind11::array_t<std::uint64_t> HistogramOfArray(const KeyRequest& request,
                                                  const pybind11::array& image, int threads,
                                                  ChannelOrder order);

}  // namespace keyfade::python
