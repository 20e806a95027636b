#include "gimp/apply_key.h"

#include <algorithm>
#include <array>
#include <new>
#include <system_error>
#include <vector>

#include "gimp/background_worker.h"
#include "gimp/drawable_pixels.h"
#include "gimp/rgba_keyer.h"
#include "keying/piece_needs.h"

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
constexpr std::int32_t kStripTileRows = 4;

// Keys `area` strip by strip, each read with what the engine says a piece needs: the halo of
// the steps that look at neighbours, or the whole area when the tolerance is chosen from it.
// Only this thread talks to GIMP: it reads the next strip and writes the last one while
// another keys the strip between them, on the keyer's threads, which sleep between strips.
void KeyStrips(gint32 drawable, const Area& area, const KeyRequest& request) {
  DrawablePixels pixels(drawable);
  const PieceNeeds needs = NeedsOf(request);
  const std::int32_t halo = needs.halo;
  const Span columns = WithHalo(Span{area.x, area.width}, halo, pixels.width());
  const std::ptrdiff_t stride = std::ptrdiff_t{4} * columns.count;
  // A wide halo makes strips taller, so that no strip reads much more than it keeps.
  const std::int32_t tileRows = static_cast<std::int32_t>(gimp_tile_height());
  const std::int32_t stripRows =
      tileRows * std::max(kStripTileRows, (4 * halo + tileRows - 1) / tileRows);
  const std::vector<Strip> strips = PlanStrips(Span{area.y, area.height}, halo, pixels.height(),
                                               stripRows, needs.need == PieceNeed::kWholeImage);
  std::array<std::vector<std::uint8_t>, 3> buffers;
  const auto buffer = [&](std::size_t i) -> std::vector<std::uint8_t>& { return buffers[i % 3]; };
  const auto read = [&](std::size_t i) {
    const Span& rows = strips[i].read;
    buffer(i).resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows.count));
    pixels.Read(Area{columns.first, rows.first, columns.count, rows.count}, buffer(i).data(),
                stride);
  };
  const auto write = [&](std::size_t i) {
    const Strip& strip = strips[i];
    const std::uint8_t* core = buffer(i).data() + (strip.core.first - strip.read.first) * stride +
                               4 * (area.x - columns.first);
    pixels.WriteShadow(Area{area.x, strip.core.first, area.width, strip.core.count}, core, stride);
    gimp_progress_update(double(strip.core.first + strip.core.count - area.y) / area.height);
  };

  if (strips.empty()) return;
  RgbaKeyer keyer;
  BackgroundWorker worker;
  read(0);
  for (std::size_t i = 0; i < strips.size(); ++i) {
    worker.Start([&, i] {
      keyer.Key(request, buffer(i).data(), columns.count, strips[i].read.count, stride);
    });
    if (i + 1 < strips.size()) read(i + 1);
    if (i > 0) write(i - 1);
    worker.Wait();
  }
  write(strips.size() - 1);
  pixels.Flush();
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
    } catch (const std::system_error&) {
      problem = "Color key to alpha could not start a thread to key the layer with.";
    }
    gimp_progress_end();
  }
  gimp_image_undo_group_end(image);
  return problem;
}

}  // namespace keyfade::gimp
