#include "python/array_keying.h"

#include <omp.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "keying/key_pixels.h"
#include "keying/tolerance_histogram.h"
#include "keying/work_pieces.h"
#include "python/kept_buffers.h"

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

// Copies rows top..bottom - 1 of the colours (and the own alpha, 255 for RGB) into contiguous
// RGBA rows from `to` on.
void CopyToRgba(const ImageView& from, std::uint8_t* to, std::int32_t top, std::int32_t bottom) {
  for (std::int32_t y = top; y < bottom; ++y) {
    const std::uint8_t* row = from.data + y * from.rowStride;
    std::uint8_t* out = to + static_cast<std::ptrdiff_t>(y - top) * from.width * 4;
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

// Output bytes per band: a band is keyed in a buffer of the thread's own, within its cache.
constexpr std::int64_t kBandBytes = 256 * 1024;

// Whether each pixel's result depends on its own colours alone: no step looks at neighbours and
// the tolerance is not chosen from the whole image. Then the image may be keyed band by band.
bool PixelsStandAlone(const KeyRequest& request) {
  return !RefinesMatte(request) && !request.autoTolerance;
}

// Copies `bytes` (a multiple of 16 apart from a tail) past the cache: the new array is not read
// again here, and a plain store would first read each line of it from memory.
void StreamOut(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes) {
#if defined(__SSE2__)
  std::size_t done = 0;
  // Up to the first 16-byte boundary of the target, then whole aligned blocks.
  const std::size_t lead = std::min(bytes, (16 - reinterpret_cast<std::uintptr_t>(to) % 16) % 16);
  std::memcpy(to, from, lead);
  done = lead;
  for (; done + 16 <= bytes; done += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + done),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done)));
  }
  std::memcpy(to + done, from + done, bytes - done);
  _mm_sfence();  // the streamed stores are seen before the thread's work counts as done
#else
  std::memcpy(to, from, bytes);
#endif
}

// The copy and the keying in one pass over the image: each band of rows is copied into a
// buffer of its thread's, keyed there on that thread and streamed into `to`, the bands side by
// side. Gives the bytes of copying the whole image and keying it, for a request whose pixels
// stand alone, with the memory traffic of keying it in place.
void KeyInBands(const KeyRequest& request, const ImageView& from, std::uint8_t* to, int threads) {
  const std::int64_t rowBytes = std::int64_t{from.width} * 4;
  const std::int32_t rowsPerBand =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(kBandBytes / rowBytes, 1, from.height));
  const std::int64_t bands = (from.height + rowsPerBand - 1) / rowsPerBand;
  const int teams = ThreadCount(threads, bands);
  struct Room {
    PixelKeyer keyer;
    std::vector<std::uint8_t> band;
  };
  std::vector<std::unique_ptr<Room>> rooms(static_cast<std::size_t>(teams));
  for (auto& room : rooms) {
    room = std::make_unique<Room>();
    room->band.resize(static_cast<std::size_t>(rowBytes * rowsPerBand));
  }
  std::exception_ptr failure;
#pragma omp parallel for num_threads(teams) schedule(dynamic)
  for (std::int64_t band = 0; band < bands; ++band) {
    Room& room = *rooms[static_cast<std::size_t>(omp_get_thread_num())];
    const auto top = static_cast<std::int32_t>(band * rowsPerBand);
    const std::int32_t bottom = std::min(from.height, top + rowsPerBand);
    try {
      CopyToRgba(from, room.band.data(), top, bottom);
      room.keyer.Key(request,
                     PixelImage{room.band.data(), from.width, bottom - top, rowBytes, kRgbaLayout},
                     1);
      StreamOut(room.band.data(), to + top * rowBytes,
                static_cast<std::size_t>((bottom - top) * rowBytes));
    } catch (...) {
#pragma omp critical(keyfade_band_failure)
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

py::array KeyArray(const KeyRequest& request, const py::array& image, int threads,
                   const std::optional<py::array>& into) {
  const ImageView view = ViewOf(image);
  CheckRequest(request);
  const std::int64_t rowBytes = std::int64_t{view.width} * 4;
  if (into) {
    const py::array& target = *into;
    const bool fits = target.ndim() == 3 && target.shape(0) == view.height &&
                      target.shape(1) == view.width && target.shape(2) == 4 &&
                      target.dtype().is(py::dtype::of<std::uint8_t>()) &&
                      (target.flags() & py::array::c_style) != 0;
    if (!fits) {
      throw py::type_error("out must be a C-contiguous " + std::to_string(view.height) + " x " +
                           std::to_string(view.width) + " x 4 array of uint8");
    }
    if (!target.writeable()) throw py::value_error("out is read-only");
  }
  py::array keyed =
      into ? *into : NewByteArray({py::ssize_t{view.height}, py::ssize_t{view.width}, 4});
  if (view.width == 0 || view.height == 0) return keyed;
  auto* out = static_cast<std::uint8_t*>(keyed.mutable_data());
  // The image itself as out: keyed where it lies, as the batch tool keys what it has read.
  const bool inPlace =
      out == view.data && view.channels == 4 && view.Interleaved() && view.rowStride == rowBytes;
  {
    py::gil_scoped_release released;
    const PixelImage whole{out, view.width, view.height, rowBytes, kRgbaLayout};
    if (inPlace) {
      KeyPixels(request, whole, threads);
    } else if (PixelsStandAlone(request)) {
      KeyInBands(request, view, out, threads);
    } else {
      CopyToRgba(view, out, 0, view.height);
      KeyPixels(request, whole, threads);
    }
  }
  return keyed;
}

py::array_t<std::uint8_t> AlphaOfArray(const KeyRequest& request, const py::array& image,
                                       int threads) {
  const ImageView view = ViewOf(image);
  CheckRequest(request);
  py::array_t<std::uint8_t> alpha =
      NewByteArray({py::ssize_t{view.height}, py::ssize_t{view.width}});
  std::uint8_t* out = alpha.mutable_data();
  // Unblend rewrites colours, which must not reach the caller's array: key a copy then.
  if (!view.Interleaved() || request.unblend > 0) {
    const py::array keyed = KeyArray(request, image, threads, std::nullopt);
    const auto* rgba = static_cast<const std::uint8_t*>(keyed.data());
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

py::array_t<std::uint64_t> HistogramOfArray(const KeyRequest& request, const py::array& image,
                                            int threads) {
  const ImageView view = ViewOf(image);
  CheckRequest(request);
  ToleranceHistogram histogram{};
  if (view.width > 0 && view.height > 0) {
    py::gil_scoped_release released;
    if (view.Interleaved()) {
      histogram = FirstKeptHistogram(request, view.Pixels(), threads);
    } else {
      const std::int64_t rowBytes = std::int64_t{view.width} * 4;
      std::vector<std::uint8_t> rgba(static_cast<std::size_t>(rowBytes * view.height));
      CopyToRgba(view, rgba.data(), 0, view.height);
      histogram = FirstKeptHistogram(
          request, PixelImage{rgba.data(), view.width, view.height, rowBytes, kRgbaLayout},
          threads);
    }
  }
  py::array_t<std::uint64_t> counts(static_cast<py::ssize_t>(histogram.size()));
  std::copy(histogram.begin(), histogram.end(), counts.mutable_data());
  return counts;
}

}  // namespace keyfade::python
