#pragma once
// Hexcone RGB to HSV in single precision, every operation rounded to nearest even.
// red, green, blue: fractions 0..1. hue: degrees, 0 up to but not including 360 (greys 0).
// saturation, value: fractions 0..1.

namespace keyfade {

void RGB_To_HSV(float red, float green, float blue, float& hue, float& saturation, float& value);

}  // namespace keyfade
