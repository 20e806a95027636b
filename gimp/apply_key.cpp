#include "gimp/apply_key.h"

#include <algorithm>
#include <new>
#include <vector>

#include "gimp/drawable_pixels.h"
#include "gimp/idle_threads.h"
#include "gimp/rgba_keyer.h"

namespace keyfade::gimp {

std::string DrawableProblem(gint32 drawable) {
  if (!gimp_item_is_valid(drawable) || !gimp_item_is_drawable(drawable)) {
    return "Color key to alpha needs a layer of an open image.";
  }
  if (gimp_item_is_layer_mask(drawable) || gimp_item_is_channel(drawable)) {
    return "Color key to alpha works on layers, not on layer masks or channels.";
  }
  if (gimp_item_is_group(drawable)) {
    return "Color key to alpha cannot change a layer group; choose a layer inside it.";
  }
  if (gimp_drawable_is_gray(drawable)) {
    return "Color key to alpha works on RGB images, and this one is greyscale. "
           "Convert it with Image → Mode → RGB first.";
  }
  if (gimp_drawable_is_indexed(drawable)) {
    return "Color key to alpha works on RGB images, and this one is indexed. "
           "Convert it with Image → Mode → RGB first.";
  }
  if (!gimp_drawable_is_rgb(drawable)) return "Color key to alpha works on RGB layers only.";
  if (!gimp_drawable_has_alpha(drawable) && !gimp_item_is_layer(drawable)) {
    return "Color key to alpha needs a layer that can have an alpha channel.";
  }
  return {};
}

namespace {

// Tile rows keyed at once: enough pixels for every core, few enough for the tile cache.
constexpr gint kStripTileRows = 4;

// Keys `area` strip by strip, each read with the halo its neighbour steps need.
void KeyStrips(gint32 drawable, const Area& area, const KeyRequest& request) {
  DrawablePixels pixels(drawable);
  const std::int32_t halo = HaloOf(request);
  const Span columns = WithHalo(Span{area.x, area.width}, halo, pixels.width());
  const gint stripRows = kStripTileRows * static_cast<gint>(gimp_tile_height());
  const std::ptrdiff_t stride = std::ptrdiff_t{4} * columns.count;
  std::vector<std::uint8_t> rgba;
  RgbaKeyer keyer;
  // Strips start on tile rows of the drawable, so that each tile is read and written once.
  const gint firstTileRow = area.y / stripRows * stripRows;
  for (gint top = firstTileRow; top < area.y + area.height; top += stripRows) {
    const gint coreTop = std::max(top, area.y);
    const gint coreEnd = std::min(top + stripRows, area.y + area.height);
    const Span rows = WithHalo(Span{coreTop, coreEnd - coreTop}, halo, pixels.height());
    rgba.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows.count));
    pixels.Read(Area{columns.first, rows.first, columns.count, rows.count}, rgba.data(), stride);
    keyer.Key(request, rgba.data(), columns.count, rows.count, stride);
    const std::uint8_t* core =
        rgba.data() + (coreTop - rows.first) * stride + 4 * (area.x - columns.first);
    pixels.WriteShadow(Area{area.x, coreTop, area.width, coreEnd - coreTop}, core, stride);
    gimp_progress_update(double(coreEnd - area.y) / area.height);
  }
}

}  // namespace

std::string ApplyKey(gint32 image, gint32 drawable, const KeyRequest& request) {
  gimp_image_undo_group_start(image);
  if (!gimp_drawable_has_alpha(drawable)) gimp_layer_add_alpha(drawable);

  Area area;
  std::string problem;
  if (gimp_drawable_mask_intersect(drawable, &area.x, &area.y, &area.width, &area.height)) {
    gimp_progress_init("Keying color to alpha");
    try {
      KeyStrips(drawable, area, request);
      gimp_drawable_merge_shadow(drawable, TRUE);
      gimp_drawable_update(drawable, area.x, area.y, area.width, area.height);
    } catch (const std::bad_alloc&) {
      problem = "The layer is too large to key in the memory available.";
    }
    ReleaseIdleThreads();
    gimp_progress_end();
  }
  gimp_image_undo_group_end(image);
  return problem;
}

}  // namespace keyfade::gimp
