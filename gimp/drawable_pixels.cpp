/*
 * Moves pixels between libgimp's tiles and plain RGBA buffers. Reading goes through pixel regions
 * and fills in alpha where the drawable has none; writing goes straight into shadow tiles, which
 * the caller merges after a flush. The free functions at the end build on the reader: each opens
 * the drawable for one task and returns packed pixels or a color made from them.
 */
#include "gimp/drawable_pixels.h"

#include <algorithm>
#include <cstring>

#include "keying/sample_mean.h"

namespace keyfade::gimp {

DrawablePixels::DrawablePixels(gint32 drawable) : drawable_(gimp_drawable_get(drawable)) {
  // A strip of tile rows across the drawable, read and written once each, and the tile rows
  // above and below it that a halo reaches.
  const guint across = (drawable_->width + gimp_tile_width() - 1) / gimp_tile_width();
  // A drawable 200 pixels wide with 64-pixel tiles is 4 tiles across, which gives a cache of 16
  // tiles.
  gimp_tile_cache_ntiles(4 * across);
}

DrawablePixels::~DrawablePixels() {
  // Flushed first, because detaching ends the use of drawable_.
  gimp_drawable_flush(drawable_);
  gimp_drawable_detach(drawable_);
}

gint DrawablePixels::width() const { return static_cast<gint>(drawable_->width); }
gint DrawablePixels::height() const { return static_cast<gint>(drawable_->height); }

void DrawablePixels::Read(const Area& area, std::uint8_t* rgba, std::ptrdiff_t stride) {
  GimpPixelRgn region;
  gimp_pixel_rgn_init(&region, drawable_, area.x, area.y, area.width, area.height, FALSE, FALSE);
  const std::size_t width = static_cast<std::size_t>(area.width);
  // The one-call read packs its rows without gaps, so it fits only when the stride is exactly the
  // width of a row in bytes; otherwise each row is read into row_ and copied to its place.
  if (drawable_->bpp == 4 && stride == static_cast<std::ptrdiff_t>(4 * width)) {
    gimp_pixel_rgn_get_rect(&region, rgba, area.x, area.y, area.width, area.height);
    return;
  }
  row_.resize(width * drawable_->bpp);
  for (gint y = 0; y < area.height; ++y) {
    gimp_pixel_rgn_get_row(&region, row_.data(), area.x, area.y + y, area.width);
    std::uint8_t* out = rgba + y * stride;
    if (drawable_->bpp == 4) {
      std::memcpy(out, row_.data(), 4 * width);
      continue;
    }
    // Without alpha a pixel is taken to be 3 bytes, so the drawable has to be RGB here.
    for (std::size_t x = 0; x < width; ++x) {
      std::memcpy(out + 4 * x, row_.data() + 3 * x, 3);
      out[4 * x + 3] = 255;
    }
  }
}

void DrawablePixels::WriteShadow(const Area& area, const std::uint8_t* rgba,
                                 std::ptrdiff_t stride) {
  // Tile by tile, each taken without fetching it from GIMP first, since every byte of it
  // that GIMP merges is written here: the parts of a tile outside `area` lie outside the
  // bounds of the selection that GIMP merges the shadow tiles through.
  const gint tileWidth = static_cast<gint>(gimp_tile_width());
  const gint tileHeight = static_cast<gint>(gimp_tile_height());
  // The division rounds down to the tile that holds the first row. With 64-pixel tiles, an area of
  // 50 rows from row 100 visits tile rows 1 and 2 and writes rows 100 to 127, then 128 to 149.
  for (gint ty = area.y / tileHeight; ty * tileHeight < area.y + area.height; ++ty) {
    for (gint tx = area.x / tileWidth; tx * tileWidth < area.x + area.width; ++tx) {
      GimpTile* tile = gimp_drawable_get_tile2(drawable_, TRUE, tx * tileWidth, ty * tileHeight);
      gimp_tile_ref_zero(tile);
      const gint left = std::max(area.x, tx * tileWidth);
      const gint top = std::max(area.y, ty * tileHeight);
      // Tiles at the right and bottom edges of the drawable can be smaller than the nominal size,
      // so the effective size bounds the copy.
      const gint right = std::min(area.x + area.width, tx * tileWidth + gint(tile->ewidth));
      const gint bottom = std::min(area.y + area.height, ty * tileHeight + gint(tile->eheight));
      for (gint y = top; y < bottom; ++y) {
        // Rows inside a tile lie ewidth pixels apart, not tileWidth, which matters in the narrower
        // last column of tiles.
        std::memcpy(tile->data + 4 * (std::size_t(y - ty * tileHeight) * tile->ewidth +
                                      std::size_t(left - tx * tileWidth)),
                    rgba + (y - area.y) * stride + 4 * (left - area.x),
                    std::size_t{4} * std::size_t(right - left));
      }
      // TRUE marks the tile as changed; without it the cache would drop the pixels instead of
      // sending them to GIMP.
      gimp_tile_unref(tile, TRUE);
    }
  }
}

void DrawablePixels::Flush() { gimp_drawable_flush(drawable_); }

std::vector<std::uint8_t> ReadRgba(gint32 drawable, const Area& area) {
  std::vector<std::uint8_t> rgba(std::size_t(area.width) * std::size_t(area.height) * 4);
  DrawablePixels(drawable).Read(area, rgba.data(), std::ptrdiff_t{4} * area.width);
  return rgba;
}

std::vector<std::uint8_t> ReadBorder(gint32 drawable) {
  DrawablePixels pixels(drawable);
  const gint w = pixels.width(), h = pixels.height();
  // The side columns leave out the corners, which the top and bottom rows already hold. A 4 x 3
  // drawable gives 4 + 4 + 1 + 1 = 10 pixels; with a width or height of 1 the opposite edge would
  // be the same pixels and is skipped.
  std::vector<Area> edges = {{0, 0, w, 1}};
  if (h > 1) edges.push_back({0, h - 1, w, 1});
  if (h > 2) {
    edges.push_back({0, 1, 1, h - 2});
    if (w > 1) edges.push_back({w - 1, 1, 1, h - 2});
  }
  std::size_t count = 0;
  for (const Area& edge : edges) count += std::size_t(edge.width) * std::size_t(edge.height);
  std::vector<std::uint8_t> rgba(4 * count);
  std::size_t at = 0;
  for (const Area& edge : edges) {
    pixels.Read(edge, rgba.data() + 4 * at, std::ptrdiff_t{4} * edge.width);
    at += std::size_t(edge.width) * std::size_t(edge.height);
  }
  return rgba;
}

KeyColor SampleColor(gint32 drawable, gint x, gint y, gint size) {
  // The square is clipped before the read, so near an edge the mean is taken over fewer pixels,
  // and the row stride follows the clipped width.
  const SampleSquare square =
      SampleSquareAround(x, y, size, gimp_drawable_width(drawable), gimp_drawable_height(drawable));
  const std::vector<std::uint8_t> rgba =
      ReadRgba(drawable, Area{square.left, square.top, square.columns(), square.rows()});
  return MeanColor(rgba.data(), std::size_t{4} * std::size_t(square.columns()), square.columns(),
                   square.rows());
}

}  // namespace keyfade::gimp
