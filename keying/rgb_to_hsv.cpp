/*
 * Derives all three values from the largest and smallest channel and their spread.
 */
#include "keying/rgb_to_hsv.h"

#include <algorithm>

namespace keyfade {

void RGB_To_HSV(float red, float green, float blue, float& hue, float& saturation, float& value) {
  const float mx = std::max(std::max(red, green), blue);
  const float mn = std::min(std::min(red, green), blue);
  const float delta = mx - mn;
  value = mx;
  // Black would otherwise divide 0 by 0.
  saturation = mx == 0.0f ? 0.0f : delta / mx;
  float h;
  if (delta == 0.0f) {
    h = 0.0f;
  } else if (mx == red) {
    h = 60.0f * ((green - blue) / delta);
  } else if (mx == green) {
    h = 60.0f * ((blue - red) / delta + 2.0f);
  } else {
    h = 60.0f * ((red - green) / delta + 4.0f);
  }
  // Red largest with blue above green falls below 0: (1, 0, 0.5) gives -30, stored as 330.
  if (h < 0.0f) h = h + 360.0f;
  hue = h;
}

}  // namespace keyfade
