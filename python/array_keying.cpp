#include "python/array_keying.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "keying/image_keyer.h"
#include "keying/tolerance_histogram.h"
#include "python/kept_buffers.h"

namespace py = pybind11;

namespace keyfade::python {
namespace {

// The engine's layout of an array's pixels. OpenCV holds colour images as BGR; the engine
// reads the three colours in any order, so they are keyed where they lie.
PixelLayout LayoutOf(std::int32_t channels, ChannelOrder order) {
  if (channels == 4) return order == ChannelOrder::kBgr ? kBgraLayout : kRgbaLayout;
  return order == ChannelOrder::kBgr ? PixelLayout{3, 2, 1, 0, -1} : kRgbLayout;
}

// The layout of the keyed results: the input's channel order, and alpha last.
PixelLayout KeyedLayoutOf(ChannelOrder order) {
  return order == ChannelOrder::kBgr ? kBgraLayout : kRgbaLayout;
}

// One image's shape and strides, checked once.
struct ImageView {
  const std::uint8_t* data = nullptr;
  std::int32_t height = 0;
  std::int32_t width = 0;
  std::int32_t channels = 0;
  py::ssize_t rowStride = 0;
  py::ssize_t pixelStride = 0;
  py::ssize_t channelStride = 0;
  ChannelOrder order = ChannelOrder::kRgb;

  // Rows of whole pixels, each pixel's bytes side by side: the engine reads it as it is.
  bool Interleaved() const {
    return channelStride == 1 && pixelStride == channels &&
           rowStride >= static_cast<py::ssize_t>(width) * channels;
  }
  bool Empty() const { return width == 0 || height == 0; }
  PixelImage Pixels() const {
    // The engine writes only where unblend asks; callers without it pass read-only arrays.
    return PixelImage{const_cast<std::uint8_t*>(data), width, height, rowStride,
                      LayoutOf(channels, order)};
  }
};

// The frames of an array: one for an image, N for a stack, `frameStride` bytes apart.
struct FramesView {
  ImageView first;
  py::ssize_t count = 1;
  py::ssize_t frameStride = 0;
  bool stack = false;

  ImageView Frame(py::ssize_t number) const {
    ImageView frame = first;
    frame.data += number * frameStride;
    return frame;
  }
  // The shape of a result with `channels` bytes a pixel (none: an alpha plane).
  std::vector<py::ssize_t> ResultShape(py::ssize_t channels) const {
    std::vector<py::ssize_t> shape;
    if (stack) shape.push_back(count);
    shape.push_back(first.height);
    shape.push_back(first.width);
    if (channels > 0) shape.push_back(channels);
    return shape;
  }
};

std::string ShapeText(const std::vector<py::ssize_t>& shape) {
  std::string text;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    text += (i ? " x " : "") + std::to_string(shape[i]);
  }
  return text;
}

std::vector<py::ssize_t> ShapeOf(const py::array& array) {
  return std::vector<py::ssize_t>(array.shape(), array.shape() + array.ndim());
}

FramesView ViewOf(const py::array& image, ChannelOrder order, bool stacks) {
  const bool stack = stacks && image.ndim() == 4;
  const py::ssize_t axes = stack ? 4 : 3;
  const py::ssize_t channels = image.ndim() > 0 ? image.shape(image.ndim() - 1) : 0;
  if (image.ndim() != axes || (channels != 3 && channels != 4)) {
    const std::vector<py::ssize_t> shape = ShapeOf(image);
    std::string message = "the image must be an H x W x 3 or H x W x 4 array";
    if (stacks) message += ", or a stack of them (N x H x W x 3 or 4)";
    message += ", not " + (shape.empty() ? std::string("a scalar") : ShapeText(shape));
    // What PIL gives for its greyscale ("L", "LA") and palette ("P") images.
    if (image.ndim() == 2 || (image.ndim() == 3 && (channels == 1 || channels == 2))) {
      message +=
          "; convert a greyscale or palette image to RGB first (with PIL, "
          "image.convert('RGB'), or 'RGBA' to keep its transparency)";
    }
    throw py::type_error(message);
  }
  if (!image.dtype().is(py::dtype::of<std::uint8_t>())) {
    throw py::type_error("the image must be an array of uint8, not " +
                         std::string(py::str(image.dtype())));
  }
  const py::ssize_t rows = axes - 3;  // the axis of the rows
  if (image.shape(rows) > INT32_MAX || image.shape(rows + 1) > INT32_MAX) {
    throw py::value_error("the image must be at most 2147483647 pixels high and wide");
  }
  FramesView view;
  view.stack = stack;
  view.count = stack ? image.shape(0) : 1;
  view.frameStride = stack ? image.strides(0) : 0;
  ImageView& first = view.first;
  first.data = static_cast<const std::uint8_t*>(image.data());
  first.height = static_cast<std::int32_t>(image.shape(rows));
  first.width = static_cast<std::int32_t>(image.shape(rows + 1));
  first.channels = static_cast<std::int32_t>(channels);
  first.rowStride = image.strides(rows);
  first.pixelStride = image.strides(rows + 1);
  first.channelStride = image.strides(rows + 2);
  first.order = order;
  return view;
}

// Checks `into` as the target of a result of this shape.
void CheckInto(const py::array& into, const std::vector<py::ssize_t>& shape) {
  const bool fits = ShapeOf(into) == shape && into.dtype().is(py::dtype::of<std::uint8_t>()) &&
                    (into.flags() & py::array::c_style) != 0;
  if (!fits) {
    throw py::type_error("out must be a C-contiguous " + ShapeText(shape) + " array of uint8");
  }
  if (!into.writeable()) throw py::value_error("out is read-only");
}

void CheckRequest(const KeyRequest& request) {
  if (const std::string problem = RequestProblem(request); !problem.empty()) {
    throw py::value_error(problem);
  }
}

// Copies rows top..bottom - 1 of the colours (and the own alpha, 255 for three channels), in
// the order they lie, into contiguous rows of four bytes a pixel from `to` on.
void CopyToFourChannels(const ImageView& from, std::uint8_t* to, std::int32_t top,
                        std::int32_t bottom) {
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

// What keying keeps from one frame to the next, so that a stack of frames allocates for its
// first: the engine's executor, with a keyer for each thread, and a frame for the alpha of
// frames that are keyed whole first.
struct KeptKeyers {
  ImageKeyer keyer;
  std::vector<std::uint8_t> frame;
};

// Keys one frame into `out`, C-contiguous rows of four bytes a pixel.
void KeyFrame(const KeyRequest& request, const ImageView& view, std::uint8_t* out, int threads,
              KeptKeyers& kept) {
  if (view.Empty()) return;
  const std::int64_t rowBytes = std::int64_t{view.width} * 4;
  const PixelImage whole{out, view.width, view.height, rowBytes, KeyedLayoutOf(view.order)};
  // The image itself as out: keyed where it lies, as the batch tool keys what it has read.
  const bool inPlace =
      out == view.data && view.channels == 4 && view.Interleaved() && view.rowStride == rowBytes;
  if (inPlace) {
    kept.keyer.Key(request, whole, threads);
    return;
  }
  // The copy and the keying in one pass over the image where the engine can: each band is
  // copied into a buffer of its thread's, keyed there and streamed into `out`, with the memory
  // traffic of keying it in place.
  kept.keyer.FillAndKey(
      &request, whole,
      [&](std::int32_t top, const PixelImage& band) {
        CopyToFourChannels(view, band.pixels, top, top + band.height);
        return true;
      },
      true, threads);
}

// Keys one frame's alpha alone into `out`, C-contiguous rows of one byte a pixel.
void AlphaOfFrame(const KeyRequest& request, const ImageView& view, std::uint8_t* out, int threads,
                  KeptKeyers& kept) {
  if (view.Empty()) return;
  const std::size_t count =
      std::size_t{static_cast<std::uint32_t>(view.width)} * static_cast<std::uint32_t>(view.height);
  // Unblend and the screen key rewrite colours, which must not reach the caller's array: key
  // a copy then.
  if (!view.Interleaved() || request.unblend > 0 || request.screen) {
    kept.frame.resize(4 * count);
    KeyFrame(request, view, kept.frame.data(), threads, kept);
    for (std::size_t i = 0; i < count; ++i) out[i] = kept.frame[4 * i + 3];
    return;
  }
  kept.keyer.KeyInto(request, view.Pixels(), AlphaTarget{out, view.width}, threads);
}

}  // namespace

void CheckImage(const py::array& image, bool stacks) { ViewOf(image, ChannelOrder::kRgb, stacks); }

py::array KeyArray(const KeyRequest& request, const py::array& image, int threads,
                   const std::optional<py::array>& into, ChannelOrder order) {
  const FramesView view = ViewOf(image, order, true);
  CheckRequest(request);
  const std::vector<py::ssize_t> shape = view.ResultShape(4);
  if (into) CheckInto(*into, shape);
  py::array keyed = into ? *into : NewByteArray(shape);
  auto* out = static_cast<std::uint8_t*>(keyed.mutable_data());
  const auto frameBytes =
      static_cast<std::ptrdiff_t>(std::int64_t{view.first.width} * view.first.height * 4);
  {
    py::gil_scoped_release released;
    KeptKeyers kept;
    for (py::ssize_t frame = 0; frame < view.count; ++frame) {
      KeyFrame(request, view.Frame(frame), out + frame * frameBytes, threads, kept);
    }
  }
  return keyed;
}

py::array AlphaOfArray(const KeyRequest& request, const py::array& image, int threads,
                       const std::optional<py::array>& into, ChannelOrder order) {
  const FramesView view = ViewOf(image, order, true);
  CheckRequest(request);
  const std::vector<py::ssize_t> shape = view.ResultShape(0);
  if (into) CheckInto(*into, shape);
  py::array alpha = into ? *into : NewByteArray(shape);
  auto* out = static_cast<std::uint8_t*>(alpha.mutable_data());
  const auto frameBytes =
      static_cast<std::ptrdiff_t>(std::int64_t{view.first.width} * view.first.height);
  {
    py::gil_scoped_release released;
    KeptKeyers kept;
    for (py::ssize_t frame = 0; frame < view.count; ++frame) {
      AlphaOfFrame(request, view.Frame(frame), out + frame * frameBytes, threads, kept);
    }
  }
  return alpha;
}

py::array_t<std::uint64_t> HistogramOfArray(const KeyRequest& request, const py::array& image,
                                            int threads, ChannelOrder order) {
  const ImageView view = ViewOf(image, order, false).first;
  CheckRequest(request);
  ToleranceHistogram histogram{};
  if (!view.Empty()) {
    py::gil_scoped_release released;
    if (view.Interleaved()) {
      histogram = FirstKeptHistogram(request, view.Pixels(), threads);
    } else {
      const std::int64_t rowBytes = std::int64_t{view.width} * 4;
      std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rowBytes * view.height));
      CopyToFourChannels(view, pixels.data(), 0, view.height);
      histogram = FirstKeptHistogram(
          request,
          PixelImage{pixels.data(), view.width, view.height, rowBytes, KeyedLayoutOf(view.order)},
          threads);
    }
  }
  py::array_t<std::uint64_t> counts(static_cast<py::ssize_t>(histogram.size()));
  std::copy(histogram.begin(), histogram.end(), counts.mutable_data());
  return counts;
}

}  // namespace keyfade::python
