#pragma once
// Pixels of a GIMP drawable through libgimp's tile API, which needs neither GEGL nor its
// modules: GIMP hands a plug-in 8-bit gamma-encoded bytes, the file's own for an 8-bit
// image. A drawable without alpha reads as opaque.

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

// One drawable's tiles, read and written through libgimp's tile cache, which holds about a
// strip of tile rows of it. Written tiles reach GIMP when the cache lets them go, at the
// latest on destruction.
class DrawablePixels {
 public:
  explicit DrawablePixels(gint32 drawable);
  ~DrawablePixels();
  DrawablePixels(const DrawablePixels&) = delete;
  DrawablePixels& operator=(const DrawablePixels&) = delete;

  gint width() const;
  gint height() const;
  // `area` into `rgba`: 4 bytes a pixel, rows `stride` bytes apart.
  void Read(const Area& area, std::uint8_t* rgba, std::ptrdiff_t stride);
  // 4-byte pixels into the drawable's shadow tiles; the drawable has alpha.
  void WriteShadow(const Area& area, const std::uint8_t* rgba, std::ptrdiff_t stride);
  // Sends every written tile to GIMP.
  void Flush();

 private:
  GimpDrawable* drawable_;
  std::vector<std::uint8_t> row_;  // a row of a drawable without alpha
};

// 4 bytes a pixel, rows packed. Throws std::bad_alloc when it cannot be allocated.
std::vector<std::uint8_t> ReadRgba(gint32 drawable, const Area& area);

// The pixels of the drawable's outermost rows and columns, each once, RGBA.
std::vector<std::uint8_t> ReadBorder(gint32 drawable);

// The mean color of the size x size square of the drawable centred on (x, y), clipped at
// its edges; (x, y) lies inside the drawable.
KeyColor SampleColor(gint32 drawable, gint x, gint y, gint size);

}  // namespace keyfade::gimp
