#include "python/array_keying.h"

#include <climits>
#include <cstring>
#include <string>

#include "keying/key_pixels.h"

namespace py = pybind11;

namespace keyfade::python {
namespace {

// An image array's shape and strides, checked once.
struct ImageView {
  const std::uint8_t* data = nullptr;
  std::int32_t height = 0;
  std::int32_t width = 0;
  std::int32_t channels = 0;
  py::ssize_t rowStride = 0;
  py::ssize_t pixelStride = 0;
  py::ssize_t channelStride = 0;

  // Rows of whole pixels, each pixel's bytes side by side: the engine reads it as it is.
  bool Interleaved() const {
    return channelStride == 1 && pixelStride == channels &&
           rowStride >= static_cast<py::ssize_t>(width) * channels;
  }
  PixelImage Pixels() const {
    // The engine writes only where unblend asks; callers without it pass read-only arrays.
    return PixelImage{const_cast<std::uint8_t*>(data), width, height, rowStride,
                      channels == 4 ? kRgbaLayout : kRgbLayout};
  }
};

ImageView ViewOf(const py::array& image) {
  if (image.ndim() != 3 || (image.shape(2) != 3 && image.shape(2) != 4)) {
    std::string shape;
    for (py::ssize_t i = 0; i < image.ndim(); ++i) {
      shape += (i ? " x " : "") + std::to_string(image.shape(i));
    }
    throw py::type_error("the image must be an H x W x 3 or H x W x 4 array, not " +
                         (shape.empty() ? std::string("a scalar") : shape));
  }
  if (!image.dtype().is(py::dtype::of<std::uint8_t>())) {
    throw py::type_error("the image must be an array of uint8, not " +
                         std::string(py::str(image.dtype())));
  }
  if (image.shape(0) > INT32_MAX || image.shape(1) > INT32_MAX) {
    throw py::value_error("the image must be at most 2147483647 pixels high and wide");
  }
  ImageView view;
  view.data = static_cast<const std::uint8_t*>(image.data());
  view.height = static_cast<std::int32_t>(image.shape(0));
  view.width = static_cast<std::int32_t>(image.shape(1));
  view.channels = static_cast<std::int32_t>(image.shape(2));
  view.rowStride = image.strides(0);
  view.pixelStride = image.strides(1);
  view.channelStride = image.strides(2);
  return view;
}

void CheckRequest(const KeyRequest& request) {
  if (const std::string problem = RequestProblem(request); !problem.empty()) {
    throw py::value_error(problem);
  }
}

// Copies the colours (and the own alpha, 255 for RGB) into contiguous RGBA rows.
void CopyToRgba(const ImageView& from, std::uint8_t* to) {
  for (std::int32_t y = 0; y < from.height; ++y) {
    const std::uint8_t* row = from.data + y * from.rowStride;
    std::uint8_t* out = to + static_cast<std::ptrdiff_t>(y) * from.width * 4;
    if (from.Interleaved() && from.channels == 4) {
      std::memcpy(out, row, static_cast<std::size_t>(from.width) * 4);
      continue;
    }
    for (std::int32_t x = 0; x < from.width; ++x, out += 4) {
      const std::uint8_t* pixel = row + x * from.pixelStride;
      out[0] = pixel[0];
      out[1] = pixel[from.channelStride];
      out[2] = pixel[2 * from.channelStride];
      out[3] = from.channels == 4 ? pixel[3 * from.channelStride] : 255;
    }
  }
}

}  // namespace

py::array_t<std::uint8_t> KeyArray(const KeyRequest& request, const py::array& image, int threads) {
  const ImageView view = ViewOf(image);
  CheckRequest(request);
  py::array_t<std::uint8_t> keyed(
      {py::ssize_t{view.height}, py::ssize_t{view.width}, py::ssize_t{4}});
  std::uint8_t* out = keyed.mutable_data();
  {
    py::gil_scoped_release released;
    CopyToRgba(view, out);
    KeyPixels(request,
              PixelImage{out, view.width, view.height, std::ptrdiff_t{view.width} * 4, kRgbaLayout},
              threads);
  }
  return keyed;
}

py::array_t<std::uint8_t> AlphaOfArray(const KeyRequest& request, const py::array& image,
                                       int threads) {
  const ImageView view = ViewOf(image);
  CheckRequest(request);
  py::array_t<std::uint8_t> alpha({py::ssize_t{view.height}, py::ssize_t{view.width}});
  std::uint8_t* out = alpha.mutable_data();
  // Unblend rewrites colours, which must not reach the caller's array: key a copy then.
  if (!view.Interleaved() || request.unblend > 0) {
    const py::array_t<std::uint8_t> keyed = KeyArray(request, image, threads);
    const std::uint8_t* rgba = keyed.data();
    py::gil_scoped_release released;
    const std::size_t count = std::size_t{static_cast<std::uint32_t>(view.width)} *
                              static_cast<std::uint32_t>(view.height);
    for (std::size_t i = 0; i < count; ++i) out[i] = rgba[4 * i + 3];
    return alpha;
  }
  {
    py::gil_scoped_release released;
    KeyPixelsInto(request, view.Pixels(), AlphaTarget{out, view.width}, threads);
  }
  return alpha;
}

}  // namespace keyfade::python
