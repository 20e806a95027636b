#include "gimp/drawable_pixels.h"

#include <gegl.h>

#include "keying/sample_mean.h"

namespace keyfade::gimp {
namespace {

const Babl* RgbaBytes() { return babl_format("R'G'B'A u8"); }

std::vector<std::uint8_t> ReadBuffer(GeglBuffer* buffer, const Area& area, const Babl* format,
                                     std::size_t bytesPerPixel) {
  std::vector<std::uint8_t> bytes(std::size_t(area.width) * std::size_t(area.height) *
                                  bytesPerPixel);
  const GeglRectangle rect = {area.x, area.y, area.width, area.height};
  gegl_buffer_get(buffer, &rect, 1.0, format, bytes.data(), GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
  return bytes;
}

}  // namespace

std::vector<std::uint8_t> ReadRgba(gint32 drawable, const Area& area) {
  GeglBuffer* buffer = gimp_drawable_get_buffer(drawable);
  std::vector<std::uint8_t> rgba = ReadBuffer(buffer, area, RgbaBytes(), 4);
  g_object_unref(buffer);
  return rgba;
}

void WriteShadowRgba(gint32 drawable, const Area& area, const std::vector<std::uint8_t>& rgba) {
  GeglBuffer* shadow = gimp_drawable_get_shadow_buffer(drawable);
  const GeglRectangle rect = {area.x, area.y, area.width, area.height};
  gegl_buffer_set(shadow, &rect, 0, RgbaBytes(), rgba.data(), GEGL_AUTO_ROWSTRIDE);
  gegl_buffer_flush(shadow);
  g_object_unref(shadow);
}

std::vector<std::uint8_t> ReadSelection(gint32 image, gint32 drawable, const Area& area) {
  if (gimp_selection_is_empty(image)) return {};
  gint offsetX = 0, offsetY = 0;
  gimp_drawable_offsets(drawable, &offsetX, &offsetY);
  GeglBuffer* mask = gimp_drawable_get_buffer(gimp_image_get_selection(image));
  const Area inImage{area.x + offsetX, area.y + offsetY, area.width, area.height};
  std::vector<std::uint8_t> selected = ReadBuffer(mask, inImage, babl_format("Y u8"), 1);
  g_object_unref(mask);
  return selected;
}

KeyColor SampleColor(gint32 drawable, gint x, gint y, gint size) {
  const SampleSquare square =
      SampleSquareAround(x, y, size, gimp_drawable_width(drawable), gimp_drawable_height(drawable));
  const std::vector<std::uint8_t> rgba =
      ReadRgba(drawable, Area{square.left, square.top, square.columns(), square.rows()});
  return MeanColor(rgba.data(), std::size_t{4} * std::size_t(square.columns()), square.columns(),
                   square.rows());
}

}  // namespace keyfade::gimp
