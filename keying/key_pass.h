#pragma once
// The interleaved entry's pass at one tolerance, before any step that looks at neighbours: each
// key's alpha, the highest of them, invert and combine, piece by piece into the alpha byte or
// plane. keying/key_pixels.h checks what it is given and runs the later steps.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "keying/key_request.h"
#include "keying/pixel_image.h"

namespace keyfade {

// One thread's room for a piece, kept from call to call.
struct KeyPassRoom {
  KeyPassRoom();
  std::unique_ptr<std::uint8_t[]> bytes;  // r, g, b, keyed, other: a piece each
  std::unique_ptr<float[]> measures;      // what the vector kernel measures per pixel
};

// Keys `image` (not empty, checked) with `tolerance` in place of the request's and none of its
// later steps, into `target`. `rooms` grows to the threads used. `avx2` asks for the vector
// forms (the caller checks Avx2Available()); the bytes are the same.
void KeyPass(const KeyRequest& request, std::int32_t tolerance, const PixelImage& image,
             const AlphaTarget& target, int threads, bool avx2, std::vector<KeyPassRoom>& rooms);

}  // namespace keyfade
