#include "gimp/apply_key.h"

#include <new>
#include <vector>

#include "gimp/drawable_pixels.h"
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

std::string ApplyKey(gint32 image, gint32 drawable, const KeySettings& settings) {
  gimp_image_undo_group_start(image);
  if (!gimp_drawable_has_alpha(drawable)) gimp_layer_add_alpha(drawable);

  Area area;
  std::string problem;
  if (gimp_drawable_mask_intersect(drawable, &area.x, &area.y, &area.width, &area.height)) {
    gimp_progress_init("Keying color to alpha");
    try {
      std::vector<std::uint8_t> rgba = ReadRgba(drawable, area);
      RgbaKeyer keyer(rgba.data(), static_cast<std::uint32_t>(area.width),
                      static_cast<std::uint32_t>(area.height));
      keyer.Key(settings, rgba.data());
      WriteShadowRgba(drawable, area, rgba);
      gimp_drawable_merge_shadow(drawable, TRUE);
      gimp_drawable_update(drawable, area.x, area.y, area.width, area.height);
    } catch (const std::bad_alloc&) {
      problem = "The layer is too large to key in the memory available.";
    }
    gimp_progress_end();
  }
  gimp_image_undo_group_end(image);
  return problem;
}

}  // namespace keyfade::gimp
