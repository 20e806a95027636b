#include "keying/key_pass.h"

#include "keying/avx2_kernel.h"
#include "keying/avx2_pixel_measures.h"
#include "keying/piece_loop.h"
#include "keying/pixel_pieces.h"
#include "keying/portable_kernel.h"
#include "keying/request_keys.h"

namespace keyfade {
namespace {

constexpr std::size_t kPiece = static_cast<std::size_t>(kPieceLength);

}  // namespace

KeyPassRoom::KeyPassRoom()
    : bytes(std::make_unique_for_overwrite<std::uint8_t[]>(5 * kPiece)),
      measures(std::make_unique_for_overwrite<float[]>(kPiece)) {}

// Each piece of a row goes through every step while it is in the core's cache: its colours
// split into planes, what the vector kernel keeps per pixel, each key's alpha and the highest
// of them, and then invert and combine on the way into the alpha byte or plane.
void KeyPass(const KeyRequest& request, std::int32_t tolerance, const PixelImage& image,
             const AlphaTarget& target, int threads, bool avx2, std::vector<KeyPassRoom>& rooms) {
  const PixelLayout& l = image.layout;
  const bool inImage = IsOwnAlpha(image, target);
  const RequestKeys keys = RequestKeysOf(request, tolerance);
  const bool avx2Keys = avx2 && Avx2Keys(request.type);
  const PixelMeasuresFill fill = avx2Keys ? PixelMeasuresFor(request.type) : nullptr;

  const PieceGrid grid(image.width, image.height);
  const int teams = ThreadCount(threads, grid.count());
  while (rooms.size() < static_cast<std::size_t>(teams)) rooms.emplace_back();

  AlphaStore store;
  store.invert = request.invert;
  store.combine = request.combine;
  // One key whose alpha is the result as it stands goes straight into its plane.
  const bool direct =
      !inImage && request.keyCount == 1 && !request.invert && !NeedsOwnAlpha(l, store);

  ForEachPiece(grid, teams, [&](std::size_t team, const Piece& piece) {
    KeyPassRoom& room = rooms[team];
    std::uint8_t* const r = room.bytes.get();
    std::uint8_t* const g = r + kPiece;
    std::uint8_t* const b = r + 2 * kPiece;
    std::uint8_t* const keyed = r + 3 * kPiece;
    std::uint8_t* const other = r + 4 * kPiece;
    std::uint8_t* pixels = image.pixels + piece.y * image.stride + piece.x * l.bytesPerPixel;
    std::uint8_t* plane = inImage ? nullptr : target.alpha + piece.y * target.stride + piece.x;

    PixelRun run;
    run.r = r;
    run.g = g;
    run.b = b;
    run.count = piece.count;
    SplitColours(pixels, l, r, g, b, piece.count, avx2);
    if (fill != nullptr) {
      fill(run.r, run.g, run.b, room.measures.get(), piece.count);
      run.measures = room.measures.get();
    }
    for (std::int32_t k = 0; k < request.keyCount; ++k) {
      run.a = k == 0 ? (direct ? plane : keyed) : other;
      if (avx2Keys) {
        KeyRunAvx2(keys.settings[static_cast<std::size_t>(k)], run);
      } else {
        KeyRunPortable(keys.settings[static_cast<std::size_t>(k)], run);
      }
      if (k > 0) RaiseToHigher(keyed, other, piece.count, avx2);
    }
    if (direct) return;
    AlphaStore into = store;
    into.plane = plane;
    StoreAlpha(keyed, pixels, l, into, piece.count, avx2);
  });
}

}  // namespace keyfade
