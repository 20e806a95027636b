#include "keying/image_keyer.h"

#include <omp.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "keying/auto_tolerance.h"
#include "keying/avx2_kernel.h"
#include "keying/band_threads.h"
#include "keying/key_pixels.h"
#include "keying/piece_needs.h"
#include "keying/row_runner.h"
#include "keying/screen_key.h"
#include "keying/tolerance_histogram.h"
#include "keying/work_pieces.h"

namespace keyfade {
namespace {

// About this many pixels a band of a frame keyed where it lies: small enough that late threads
// cost little, large enough that handing a band out costs nothing beside keying it.
constexpr std::int64_t kBandPixels = 32768;

// Bytes a band of an image that comes in band by band: it stays in the filling core's cache
// until it is keyed.
constexpr std::int64_t kFillBandBytes = 256 * 1024;

// A tile's band is at least this many times its halo high, so that a tile keys little more
// than the band it keeps, and it is no shorter than an even share of this many bands a
// thread, so that a large image is not keyed in many more tiles than it needs.
constexpr std::int64_t kBandsPerHalo = 4;
constexpr std::int64_t kTilesPerThread = 2;

// Copies `bytes` past the cache: the image is not read again here, and a plain store would
// first read each line of it from memory.
void StreamOut(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes) {
#if defined(__SSE2__)
  // Up to the first 16-byte boundary of the target, then whole aligned blocks.
  const std::size_t lead = std::min(bytes, (16 - reinterpret_cast<std::uintptr_t>(to) % 16) % 16);
  std::memcpy(to, from, lead);
  std::size_t done = lead;
  for (; done + 16 <= bytes; done += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + done),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done)));
  }
  std::memcpy(to + done, from + done, bytes - done);
  _mm_sfence();  // the streamed stores are seen before the thread's work counts as done
#else
  std::memcpy(to, from, bytes);
#endif
}

// Rows `rows` of `from` (from row `fromTop`) into `to` (from row `toTop`), whole pixels.
void CopyRows(const PixelImage& from, std::int64_t fromTop, const PixelImage& to,
              std::int64_t toTop, std::int64_t rows) {
  const auto bytes = static_cast<std::size_t>(std::int64_t{from.width} * from.layout.bytesPerPixel);
  for (std::int64_t y = 0; y < rows; ++y) {
    std::memcpy(to.pixels + (toTop + y) * to.stride, from.pixels + (fromTop + y) * from.stride,
                bytes);
  }
}

void CopyPlaneRows(const std::uint8_t* from, std::ptrdiff_t fromStride, std::uint8_t* to,
                   std::ptrdiff_t toStride, std::int64_t width, std::int64_t rows) {
  for (std::int64_t y = 0; y < rows; ++y) {
    std::memcpy(to + y * toStride, from + y * fromStride, static_cast<std::size_t>(width));
  }
}

PixelImage RowsOf(const PixelImage& image, std::int64_t top, std::int64_t rows) {
  PixelImage part = image;
  part.pixels = image.pixels + top * image.stride;
  part.height = static_cast<std::int32_t>(rows);
  return part;
}

AlphaTarget RowsOf(const AlphaTarget& target, std::int64_t top) {
  return AlphaTarget{target.alpha + top * target.stride, target.stride};
}

// How an image is cut for the threads: bands of `rows` rows, each keyed in a tile of
// `tileRows` rows around it when the request looks at neighbours.
struct Cut {
  std::int64_t rows = 1;
  std::int64_t bands = 0;
  std::int64_t halo = 0;
  std::int64_t tileRows = 0;  // 0: each band is keyed where it lies
  // The first row of band b's tile: the band and its halo within the image, moved so that
  // every tile has tileRows rows (and each thread's scratch one size).
  std::int64_t TileTop(std::int64_t band, std::int64_t height) const {
    return std::clamp<std::int64_t>(band * rows - halo, 0, height - tileRows);
  }
  bool operator==(const Cut&) const = default;
};

}  // namespace

struct ImageKeyer::State {
  explicit State(KeyThreads mode) : mode(mode) {}
  // What one thread keeps: its keyer, the tile (or band) it keys and that tile's alpha plane.
  struct Slot {
    PixelKeyer keyer;
    std::vector<std::uint8_t> tile;
    std::vector<std::uint8_t> alpha;
    ToleranceHistogram histogram{};
  };

  KeyThreads mode;
  bool vectorised = true;
  PixelKeyer whole;
  // For the last band of an image, when it is shorter than the others: a keyer whose scratch
  // planes (for levels) are then of one size too.
  PixelKeyer last;
  std::vector<std::unique_ptr<Slot>> slots;
  // One tile per band, for requests whose tiles cannot go back until all are keyed.
  std::vector<std::vector<std::uint8_t>> tiles;
  std::vector<std::vector<std::uint8_t>> tileAlphas;
  BandThreads pool;  // kSleeping only; started on first use
  // The screen key's, whose passes over rows run on the pool.
  ScreenScratch screen;
  MatteScratch screenMatte;
  // The last cut and the image's width and layout, so that each thread meets a job of a new
  // cut at once and takes its room then.
  Cut lastCut;
  std::int64_t lastWidth = -1;
  std::int32_t lastBytesPerPixel = 0;
  int lastTeams = 0;

  Slot& SlotOf(std::size_t slot) { return *slots[slot]; }

  void EnsureSlots(int teams) {
    while (slots.size() < static_cast<std::size_t>(teams)) {
      slots.push_back(std::make_unique<Slot>());
      slots.back()->keyer.SetVectorised(vectorised);
    }
  }

  // Whether this cut is new for these threads (then every thread gets a job at once).
  bool NewCut(const Cut& cut, const PixelImage& image, int teams) {
    const bool changed = !(cut == lastCut) || lastWidth != image.width ||
                         lastBytesPerPixel != image.layout.bytesPerPixel || lastTeams != teams;
    lastCut = cut;
    lastWidth = image.width;
    lastBytesPerPixel = image.layout.bytesPerPixel;
    lastTeams = teams;
    return changed;
  }

  // job(slot, index) for each of `count` indices on `teams` threads, on the threads of the mode.
  template <typename Job>
  void Run(std::int64_t count, int teams, bool oneEach, Job&& job) {
    EnsureSlots(teams);
    if (mode == KeyThreads::kSleeping) {
      pool.Run(count, teams, oneEach, job);
      return;
    }
    std::exception_ptr failure;
#pragma omp parallel for num_threads(teams) schedule(dynamic)
    for (std::int64_t index = 0; index < count; ++index) {
      try {
        job(static_cast<std::size_t>(omp_get_thread_num()), index);
      } catch (...) {
#pragma omp critical(keyfade_image_keyer_failure)
        if (!failure) failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);
  }

  ToleranceChoice Choose(const KeyRequest& request, const PixelImage& image, int threads);
  void KeyBands(const KeyRequest& request, const PixelImage& image, const AlphaTarget& target,
                int threads);
  void KeyTiles(const KeyRequest& request, const PixelImage& image, const AlphaTarget& target,
                int threads);
};

// Auto's choice from the sum of the bands' histograms: one band a thread, since counting
// starts with tables of its own.
ToleranceChoice ImageKeyer::State::Choose(const KeyRequest& request, const PixelImage& image,
                                          int threads) {
  const int teams = ThreadCount(threads, image.height);
  const std::int64_t rows = (image.height + teams - 1) / teams;
  const std::int64_t bands = (image.height + rows - 1) / rows;
  EnsureSlots(teams);
  for (auto& slot : slots) slot->histogram = {};
  Run(bands, teams, false, [&](std::size_t slot, std::int64_t band) {
    const std::int64_t top = band * rows;
    const ToleranceHistogram part =
        FirstKeptHistogram(request, RowsOf(image, top, std::min(rows, image.height - top)), 1);
    ToleranceHistogram& sum = SlotOf(slot).histogram;
    for (std::size_t t = 0; t < sum.size(); ++t) sum[t] += part[t];
  });
  ToleranceChoice choice;
  for (const auto& slot : slots) {
    for (std::size_t t = 0; t < choice.histogram.size(); ++t) {
      choice.histogram[t] += slot->histogram[t];
    }
  }
  choice.tolerance = ChosenTolerance(choice.histogram, request, image);
  return choice;
}

// Each band keyed where it lies: each pixel's result is its own (levels included).
void ImageKeyer::State::KeyBands(const KeyRequest& request, const PixelImage& image,
                                 const AlphaTarget& target, int threads) {
  Cut cut;
  cut.rows = std::clamp<std::int64_t>(kBandPixels / image.width, 1, image.height);
  cut.bands = (image.height + cut.rows - 1) / cut.rows;
  const bool shortLast = image.height % cut.rows != 0;
  // The short last band has a keyer of its own, so it is not one that a thread meets first:
  // every thread's keyer must meet a band of the cut at once.
  const int teams = ThreadCount(threads, shortLast ? cut.bands - 1 : cut.bands);
  const bool oneEach = NewCut(cut, image, teams);
  Run(cut.bands, teams, oneEach, [&](std::size_t slot, std::int64_t band) {
    const std::int64_t top = band * cut.rows;
    PixelKeyer& keyer = shortLast && band == cut.bands - 1 ? last : SlotOf(slot).keyer;
    keyer.KeyInto(request, RowsOf(image, top, std::min(cut.rows, image.height - top)),
                  RowsOf(target, top), 1);
  });
}

// Each band keyed in a tile with its halo, of which the band goes back. Where the tiles'
// results go into bytes that other tiles read (the image's own alpha, colours that unblend
// rewrites), every tile is keyed before any goes back.
void ImageKeyer::State::KeyTiles(const KeyRequest& request, const PixelImage& image,
                                 const AlphaTarget& target, int threads) {
  const std::int64_t width = image.width, height = image.height;
  const std::int32_t bpp = image.layout.bytesPerPixel;
  Cut cut;
  cut.halo = HaloOf(request);
  const std::int64_t share = (height + kTilesPerThread * ThreadCount(threads, height) - 1) /
                             (kTilesPerThread * ThreadCount(threads, height));
  cut.rows = std::clamp<std::int64_t>(
      std::max({(kBandPixels + width - 1) / width, kBandsPerHalo * cut.halo, share}), 1, height);
  cut.bands = (height + cut.rows - 1) / cut.rows;
  cut.tileRows = std::min(height, cut.rows + 2 * cut.halo);
  const int teams = ThreadCount(threads, cut.bands);
  const bool oneEach = NewCut(cut, image, teams);
  const bool inImage = IsOwnAlpha(image, target);
  const bool together = inImage || request.unblend > 0;
  const std::ptrdiff_t tileStride = width * bpp;
  const auto tileBytes = static_cast<std::size_t>(tileStride * cut.tileRows);
  const auto alphaBytes = inImage ? 0 : static_cast<std::size_t>(width * cut.tileRows);
  if (together) {
    tiles.resize(static_cast<std::size_t>(cut.bands));
    tileAlphas.resize(static_cast<std::size_t>(cut.bands));
  }
  // The tile of band `band` as an image, and where its alpha goes.
  const auto tileOf = [&](std::size_t slot, std::int64_t band) {
    Slot& s = SlotOf(slot);
    std::vector<std::uint8_t>& pixels = together ? tiles[static_cast<std::size_t>(band)] : s.tile;
    std::vector<std::uint8_t>& alpha =
        together ? tileAlphas[static_cast<std::size_t>(band)] : s.alpha;
    if (pixels.size() != tileBytes) pixels.resize(tileBytes);
    if (alpha.size() != alphaBytes) alpha.resize(alphaBytes);
    const PixelImage tile{pixels.data(), image.width, static_cast<std::int32_t>(cut.tileRows),
                          tileStride, image.layout};
    return std::pair{tile, inImage ? OwnAlphaOf(tile) : AlphaTarget{alpha.data(), width}};
  };
  // Band `band` of the keyed tile back into the image and the target.
  const auto giveBack = [&](const PixelImage& tile, const AlphaTarget& tileTarget,
                            std::int64_t band) {
    const std::int64_t top = band * cut.rows, rows = std::min(cut.rows, height - top);
    const std::int64_t offset = top - cut.TileTop(band, height);
    if (inImage || request.unblend > 0) CopyRows(tile, offset, image, top, rows);
    if (!inImage) {
      CopyPlaneRows(tileTarget.alpha + offset * tileTarget.stride, tileTarget.stride,
                    target.alpha + top * target.stride, target.stride, width, rows);
    }
  };
  Run(cut.bands, teams, oneEach, [&](std::size_t slot, std::int64_t band) {
    const auto [tile, tileTarget] = tileOf(slot, band);
    CopyRows(image, cut.TileTop(band, height), tile, 0, cut.tileRows);
    SlotOf(slot).keyer.KeyInto(request, tile, tileTarget, 1);
    if (!together) giveBack(tile, tileTarget, band);
  });
  if (!together) return;
  Run(cut.bands, teams, false, [&](std::size_t, std::int64_t band) {
    std::vector<std::uint8_t>& pixels = tiles[static_cast<std::size_t>(band)];
    const PixelImage tile{pixels.data(), image.width, static_cast<std::int32_t>(cut.tileRows),
                          tileStride, image.layout};
    giveBack(tile,
             inImage ? OwnAlphaOf(tile)
                     : AlphaTarget{tileAlphas[static_cast<std::size_t>(band)].data(), width},
             band);
  });
}

ImageKeyer::ImageKeyer(KeyThreads threads) : state_(std::make_unique<State>(threads)) {}
ImageKeyer::~ImageKeyer() = default;

void ImageKeyer::SetVectorised(bool on) {
  state_->vectorised = on;
  state_->whole.SetVectorised(on);
  state_->last.SetVectorised(on);
  for (auto& slot : state_->slots) slot->keyer.SetVectorised(on);
}

std::int32_t ImageKeyer::Key(const KeyRequest& request, const PixelImage& image, int threads) {
  if (image.layout.alpha < 0) {
    throw std::invalid_argument("ImageKeyer::Key: the pixels have no alpha byte");
  }
  return KeyInto(request, image, OwnAlphaOf(image), threads);
}

std::int32_t ImageKeyer::KeyInto(const KeyRequest& request, const PixelImage& image,
                                 const AlphaTarget& target, int threads) {
  State& s = *state_;
  if (s.mode == KeyThreads::kEngine) return s.whole.KeyInto(request, image, target, threads);
  if (const std::string problem = RequestProblem(request); !problem.empty()) {
    throw std::invalid_argument(problem);
  }
  if (const std::string problem = ImageProblem(image, target); !problem.empty()) {
    throw std::invalid_argument(problem);
  }
  if (image.width <= 0 || image.height <= 0) return request.tolerance;
  const PieceNeeds needs = NeedsOf(request);
  // The screen key needs the whole image, but each of its passes goes over rows that are
  // independent of each other: those run on the sleeping threads.
  if (request.screen && ThreadCount(threads, image.height) > 1) {
    KeyScreen(request, image, target, s.screen, s.screenMatte, threads,
              s.vectorised && Avx2Available(), RowRunner(s.pool));
    return request.tolerance;
  }
  // Another request that needs the whole image at once is keyed whole, on this thread alone:
  // the engine's own threads would spin between frames.
  if (ThreadCount(threads, image.height) == 1 ||
      (needs.need == PieceNeed::kWholeImage && !needs.toleranceOnly)) {
    return s.whole.KeyInto(request, image, target, 1);
  }
  KeyRequest settled = request;
  if (request.autoTolerance) {
    settled.tolerance = s.Choose(request, image, threads).tolerance;
    settled.autoTolerance = false;
  }
  if (HaloOf(settled) > 0) {
    s.KeyTiles(settled, image, target, threads);
  } else {
    s.KeyBands(settled, image, target, threads);
  }
  return settled.tolerance;
}

ToleranceChoice ImageKeyer::Choose(const KeyRequest& request, const PixelImage& image,
                                   int threads) {
  State& s = *state_;
  if (s.mode == KeyThreads::kEngine || image.width <= 0 || image.height <= 0 ||
      ThreadCount(threads, image.height) == 1) {
    return ChooseTolerance(request, image, s.mode == KeyThreads::kEngine ? threads : 1);
  }
  return s.Choose(request, image, threads);
}

std::optional<std::int32_t> ImageKeyer::FillAndKey(const KeyRequest* request,
                                                   const PixelImage& image, const BandFill& fill,
                                                   bool buffered, int threads) {
  if (image.layout.alpha < 0) {
    throw std::invalid_argument("ImageKeyer::FillAndKey: the pixels have no alpha byte");
  }
  if (request != nullptr) {
    if (const std::string problem = RequestProblem(*request); !problem.empty()) {
      throw std::invalid_argument(problem);
    }
  }
  if (const std::string problem = ImageProblem(image, OwnAlphaOf(image)); !problem.empty()) {
    throw std::invalid_argument(problem);
  }
  if (image.width <= 0 || image.height <= 0) {
    return request == nullptr ? std::nullopt : std::optional<std::int32_t>(request->tolerance);
  }
  State& s = *state_;
  // Bands are keyed apart where each pixel's result is its own business and the keyer needs
  // no plane of the band's size.
  const bool keyBands = request != nullptr && NeedsOf(*request).need == PieceNeed::kEachPixel &&
                        !RefinesMatte(*request);
  const std::int64_t rowBytes = std::int64_t{image.width} * image.layout.bytesPerPixel;
  const std::int64_t rows = std::clamp<std::int64_t>(kFillBandBytes / rowBytes, 1, image.height);
  const std::int64_t bands = (image.height + rows - 1) / rows;
  const int teams = ThreadCount(threads, bands);
  const bool throughBuffer = buffered && keyBands;
  std::atomic<bool> filled = true;
  s.Run(bands, teams, false, [&](std::size_t slot, std::int64_t band) {
    const std::int64_t top = band * rows;
    const PixelImage rowsOfImage = RowsOf(image, top, std::min(rows, image.height - top));
    PixelImage into = rowsOfImage;
    State::Slot& room = s.SlotOf(slot);
    if (throughBuffer) {
      const auto bytes = static_cast<std::size_t>(rowBytes * rows);
      if (room.tile.size() < bytes) room.tile.resize(bytes);
      into.pixels = room.tile.data();
      into.stride = rowBytes;
    }
    if (!fill(static_cast<std::int32_t>(top), into)) {
      filled = false;
      return;
    }
    if (!keyBands) return;
    room.keyer.Key(*request, into, 1);
    if (throughBuffer) {
      StreamOut(into.pixels, rowsOfImage.pixels,
                static_cast<std::size_t>(rowBytes * rowsOfImage.height));
    }
  });
  if (!filled) return std::nullopt;
  if (request == nullptr) return std::nullopt;
  if (keyBands) return request->tolerance;
  return Key(*request, image, threads);
}

}  // namespace keyfade
