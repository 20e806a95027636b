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

}  // namespace keyfade
