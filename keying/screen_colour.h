#pragma once
// The screen colour of a photographed screen, found from the image: the commonest colour of
// its border, where a subject in front of a screen seldom reaches. The border's pixels are
// counted in bins of 16 levels a channel; the bin whose 3 x 3 x 3 neighbourhood holds the most
// of them (the first such bin in red, green, blue order on a tie) is the screen's, and the
// colour is the median of each channel over the border pixels of that neighbourhood (the
// lower median of an even count). Noise and an uneven light move a screen's pixels across a
// few bins, which the neighbourhood takes in.

#include <cstdint>

#include "keying/key_distance.h"
#include "keying/pixel_image.h"

namespace keyfade {

// The image's border: its first and last rows and columns. An empty image gives black.
KeyColor ScreenColourOf(const PixelImage& image);

// Which channel a screen is of (green for a green screen, blue for a blue one): the largest of
// its colour's, green first, then blue, then red on a tie; and the other two, in RGB order.
// Channels are numbered 0 red, 1 green, 2 blue.
struct ScreenChannels {
  std::int32_t screen = 1;
  std::int32_t first = 0, second = 2;
};
ScreenChannels ScreenChannelsOf(const KeyColor& screen);

// The larger of a and b, the second where they are equal, for the tests below.
[[gnu::always_inline]] inline float ScreenLarger(float a, float b) { return a > b ? a : b; }

// Whether colour I (screen channel vs, the others v1, v2) can only be a subject of the screen's
// own hue over the screen colour P (ps, p1, p2). With I = a F + (1 - a) P, a subject F of no
// screen excess (neutral or warm) gives an opacity a of at most the larger
// 1 - (vs - vk) / (ps - pk) of the other channels k, while a colour F inside the RGB cube
// needs at least each channel's way from P towards 0 or 255 (at least 24 levels of room).
// Where the second exceeds the first, no such blend gives I, whatever the colour difference
// reads: the subject has a screen excess of its own. `allowance` is taken off the differences
// of two channels and `channelAllowance` off each channel's way, for noise.
[[gnu::always_inline]] inline bool OnlyOfScreenHue(float vs, float v1, float v2, float ps, float p1,
                                                   float p2, float allowance,
                                                   float channelAllowance) {
  const float most = ScreenLarger(1.0f - (vs - v1 - allowance) / ScreenLarger(ps - p1, 1.0f),
                                  1.0f - (vs - v2 - allowance) / ScreenLarger(ps - p2, 1.0f));
  const float a = channelAllowance, room = 24.0f;
  const float upS = ScreenLarger(vs - ps - a, 0.0f) / ScreenLarger(255.5f - ps, room);
  const float downS = ScreenLarger(ps - vs - a, 0.0f) / ScreenLarger(ps + 0.5f, room);
  const float up1 = ScreenLarger(v1 - p1 - a, 0.0f) / ScreenLarger(255.5f - p1, room);
  const float down1 = ScreenLarger(p1 - v1 - a, 0.0f) / ScreenLarger(p1 + 0.5f, room);
  const float up2 = ScreenLarger(v2 - p2 - a, 0.0f) / ScreenLarger(255.5f - p2, room);
  const float down2 = ScreenLarger(p2 - v2 - a, 0.0f) / ScreenLarger(p2 + 0.5f, room);
  const float least = ScreenLarger(ScreenLarger(ScreenLarger(upS, downS), ScreenLarger(up1, down1)),
                                   ScreenLarger(up2, down2));
  return least > most && vs > ScreenLarger(v1, v2);
}

}  // namespace keyfade
