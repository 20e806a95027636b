#pragma once
// Pixels of a GIMP drawable, always in the babl format "R'G'B'A u8": it hands out the
// file's bytes unchanged, where the linear formats would change colours and alpha alike.
// A drawable without alpha reads as opaque.

#include <libgimp/gimp.h>

#include <cstdint>
#include <vector>

#include "keying/key_distance.h"

namespace keyfade::gimp {

struct Area {
  gint x = 0;  // drawable (or, for the selection, image) coordinates
  gint y = 0;
  gint width = 0;
  gint height = 0;
  bool operator==(const Area&) const = default;
};

// 4 bytes a pixel, rows packed. Throws std::bad_alloc when it cannot be allocated.
std::vector<std::uint8_t> ReadRgba(gint32 drawable, const Area& area);

// Writes 4-byte pixels, rows packed, into the drawable's shadow buffer.
void WriteShadowRgba(gint32 drawable, const Area& area, const std::vector<std::uint8_t>& rgba);

// How much each pixel of `area` (drawable coordinates) is selected, 0..255, one byte a
// pixel; empty when the image has no selection.
std::vector<std::uint8_t> ReadSelection(gint32 image, gint32 drawable, const Area& area);

// The mean colour of the size x size square of the drawable centred on (x, y), clipped at
// its edges; (x, y) lies inside the drawable.
KeyColor SampleColor(gint32 drawable, gint x, gint y, gint size);

}  // namespace keyfade::gimp
