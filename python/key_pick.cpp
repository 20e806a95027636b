/*
 * Reads colours out of numpy arrays: the mean colour of a square around a picked pixel, the bounds
 * of that square, and the screen colour of a whole image. Arrays are checked first, then the
 * needed part is copied into packed RGBA, so the colour code meets one layout whatever the strides
 * or channel order. Both pick functions get their square from the same helper, so the bounds
 * reported for a pick are those its colour is averaged over.
 */
#include "python/key_pick.h"

#include <climits>
#include <string>
#include <vector>

#include "keying/sample_mean.h"
#include "keying/screen_colour.h"
#include "python/setting_records.h"

namespace py = pybind11;

namespace keyfade::python {
namespace {

// Works in 64 bits until each value is known to fit. The pick is tested against the image first,
// so once columns and rows are within INT32_MAX, x and y are too, and the casts at the end lose
// nothing. An image with no rows or columns refuses every pick.
SampleSquare SquareOf(std::int64_t columns, std::int64_t rows, std::int64_t x, std::int64_t y,
                      std::int64_t size) {
  if (x < 0 || y < 0 || x >= columns || y >= rows) {
    throw py::value_error("the pick " + std::to_string(x) + "," + std::to_string(y) +
                          " lies outside the " + std::to_string(columns) + " x " +
                          std::to_string(rows) + " image");
  }
  if (const std::string problem = KeywordValueProblem("sample", size); !problem.empty()) {
    throw py::value_error(problem);
  }
  if (columns > INT32_MAX || rows > INT32_MAX) {
    throw py::value_error("the image must be at most 2147483647 pixels high and wide");
  }
  return SampleSquareAround(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                            static_cast<std::int32_t>(size), static_cast<std::int32_t>(columns),
                            static_cast<std::int32_t>(rows));
}

void CheckImage(const py::array& image) {
  if (image.ndim() != 3 || (image.shape(2) != 3 && image.shape(2) != 4) ||
      !image.dtype().is(py::dtype::of<std::uint8_t>())) {
    throw py::type_error("the image must be an H x W x 3 or H x W x 4 array of uint8");
  }
}

// The `rows` x `columns` block of `image` from (left, top) as packed RGBA rows (alpha 0),
// whatever the array's strides and channel order.
std::vector<std::uint8_t> RgbaBlock(const py::array& image, ChannelOrder order, std::int32_t left,
                                    std::int32_t top, std::int32_t columns, std::int32_t rows) {
  // The vector starts zeroed and the loop writes three bytes in four, which is what leaves alpha
  // at 0.
  std::vector<std::uint8_t> block(std::size_t{4} * static_cast<std::uint32_t>(columns) *
                                  static_cast<std::uint32_t>(rows));
  const auto* data = static_cast<const std::uint8_t*>(image.data());
  // Blue sits at 2 - red, so one index serves both orders: a BGR pixel 10, 20, 30 has red at 2 and
  // is stored as 30, 20, 10, 0.
  const py::ssize_t red = order == ChannelOrder::kBgr ? 2 : 0;
  std::size_t at = 0;
  for (std::int32_t row = top; row < top + rows; ++row) {
    for (std::int32_t column = left; column < left + columns; ++column, at += 4) {
      // Strides count bytes and are signed, so a flipped view, whose stride is negative, steps
      // backwards from its first element.
      const std::uint8_t* pixel = data + row * image.strides(0) + column * image.strides(1);
      block[at] = pixel[red * image.strides(2)];
      block[at + 1] = pixel[image.strides(2)];
      block[at + 2] = pixel[(2 - red) * image.strides(2)];
    }
  }
  return block;
}

}  // namespace

// The square's own bottom and right are inclusive; the 1 added makes them ends for Python slices.
// Rows 4 to 6 come back as 4, 7.
py::tuple PickedSquare(std::int64_t columns, std::int64_t rows, std::int64_t x, std::int64_t y,
                       std::int64_t size) {
  const SampleSquare square = SquareOf(columns, rows, x, y, size);
  return py::make_tuple(square.top, square.bottom + 1, square.left, square.right + 1);
}

py::tuple PickedKey(const py::array& image, std::int64_t x, std::int64_t y, std::int64_t size,
                    ChannelOrder order) {
  CheckImage(image);
  // Shape is rows first, while SquareOf takes columns first.
  const SampleSquare square = SquareOf(image.shape(1), image.shape(0), x, y, size);
  const std::vector<std::uint8_t> block =
      RgbaBlock(image, order, square.left, square.top, square.columns(), square.rows());
  // The block holds only the square, so its rows follow each other without gaps: 5 columns make a
  // stride of 20 bytes.
  const KeyColor mean =
      MeanColor(block.data(), std::size_t{4} * static_cast<std::uint32_t>(square.columns()),
                square.columns(), square.rows());
  return py::make_tuple(mean.red, mean.green, mean.blue);
}

py::tuple ScreenColourOfArray(const py::array& image, ChannelOrder order) {
  CheckImage(image);
  const auto rows = static_cast<std::int32_t>(image.shape(0));
  const auto columns = static_cast<std::int32_t>(image.shape(1));
  std::vector<std::uint8_t> rgba = RgbaBlock(image, order, 0, 0, columns, rows);
  const KeyColor screen = ScreenColourOf(
      PixelImage{rgba.data(), columns, rows, std::ptrdiff_t{columns} * 4, kRgbaLayout});
  return py::make_tuple(screen.red, screen.green, screen.blue);
}

}  // namespace keyfade::python
