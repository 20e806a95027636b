#include "keying/screen_key.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "keying/pixel_pieces.h"
#include "keying/screen_colour.h"
#include "keying/screen_core.h"
#include "keying/screen_grow.h"
#include "keying/screen_matte.h"
#include "keying/screen_plate.h"
#include "keying/screen_ray.h"
#include "keying/screen_warmth.h"
#include "keying/spill.h"
#include "keying/unblend_row.h"
#include "keying/unmix.h"
#include "keying/work_pieces.h"

namespace keyfade {
namespace {

// One thread's room for a row: its colours split, the plate behind it, and the core's marks.
struct RowRoom {
  std::vector<std::uint8_t> r, g, b, changed, near, none;
  std::vector<float> pr, pg, pb, blend;
  void Fit(std::size_t width, std::size_t columns) {
    for (auto* v : {&r, &g, &b, &changed, &near}) v->resize(width);
    none.assign(width, 0);
    for (auto* v : {&pr, &pg, &pb}) v->resize(width);
    blend.resize(3 * columns);
  }
};

// Whether any of the n bytes is 1 .. 254.
bool AnySoft(const std::uint8_t* row, std::size_t n) {
  std::uint8_t any = 0;
#pragma omp simd reduction(| : any)
  for (std::size_t x = 0; x < n; ++x) any |= static_cast<std::uint8_t>(row[x] - 1) < 254 ? 1 : 0;
  return any != 0;
}

// Where the pixels of row y can only be a subject of the screen's hue, near blocks of the plate
// that hold one, into hueOnly; `near` is room for the row.
void HueOnlyRow(const ScreenPlate& plate, const std::uint8_t* const c[3], const float* const p[3],
                const ScreenMatteSettings& settings, std::uint32_t y, std::uint8_t* near,
                std::uint8_t* hueOnly, std::size_t w) {
  if (!plate.ScreenHueInRow(static_cast<std::int32_t>(y))) {
    std::fill(hueOnly, hueOnly + w, std::uint8_t{0});
    return;
  }
  ScreenHueOnlyRow(c, p, settings, hueOnly, w);
  plate.ScreenHueRow(static_cast<std::int32_t>(y), near);
  for (std::size_t x = 0; x < w; ++x) hueOnly[x] &= near[x];
  plate.SameSubjectRow(static_cast<std::int32_t>(y), c, hueOnly);
}

// Far from clear screen, a pixel that can only be of the screen's hue is the core however low
// the matte reads it: raised[x] becomes 1 there.
void MarkHueOnlyRow(const std::uint8_t* alpha, const std::uint8_t* nearClear,
                    const std::uint8_t* hueOnly, std::uint8_t clearest, std::uint8_t* raised,
                    std::size_t w) {
  for (std::size_t x = 0; x < w; ++x) {
    raised[x] = hueOnly[x] != 0 && nearClear[x] == 0 && alpha[x] > clearest ? 1 : raised[x];
  }
}

// The first of the n bytes that is not 0 and one past the last; from == to where all are.
void SpanOf(const std::uint8_t* row, std::size_t n, std::size_t& from, std::size_t& to) {
  std::size_t a = 0;
  while (a < n && row[a] == 0) ++a;
  std::size_t b = n;
  while (b > a && row[b - 1] == 0) --b;
  from = a;
  to = b;
}

// Whether any of the n bytes is not 0.
bool Holds(const std::uint8_t* row, std::size_t n) {
  std::uint8_t any = 0;
#pragma omp simd reduction(| : any)
  for (std::size_t x = 0; x < n; ++x) any |= row[x];
  return any != 0;
}

}  // namespace

struct ScreenScratch::State {
  ScreenPlate plate;
  ChannelPlane distance, nearClear, raised, samples, hueSamples, warmth, excess, hueOnly;
  ChannelPlane candidate, clearAlong, grown;  // the growth of a subject of the hue
  WarmthScratch warm;
  std::vector<RowRoom> rows;  // one a thread
};

ScreenScratch::ScreenScratch() : state(std::make_unique<State>()) {}
ScreenScratch::~ScreenScratch() = default;
ScreenScratch::ScreenScratch(ScreenScratch&&) noexcept = default;
ScreenScratch& ScreenScratch::operator=(ScreenScratch&&) noexcept = default;

KeyColor ScreenColourFor(const KeyRequest& request, const PixelImage& image) {
  return request.keyCount > 0 ? request.keys[0] : ScreenColourOf(image);
}

void KeyScreen(const KeyRequest& request, const PixelImage& image, const AlphaTarget& target,
               ScreenScratch& screen, MatteScratch& scratch, int threads, bool vectorised) {
  KeyScreen(request, image, target, screen, scratch, threads, vectorised, RowRunner());
}

void KeyScreen(const KeyRequest& request, const PixelImage& image, const AlphaTarget& target,
               ScreenScratch& screen, MatteScratch& scratch, int threads, bool vectorised,
               const RowRunner& runner) {
  ScreenScratch::State& s = *screen.state;
  const auto columns = static_cast<std::uint32_t>(image.width);
  const auto rows = static_cast<std::uint32_t>(image.height);
  const std::size_t w = columns;
  const PixelLayout& l = image.layout;
  const bool inImage = IsOwnAlpha(image, target);

  s.plate.Build(image, ScreenColourFor(request, image), threads, vectorised, runner);
  const ScreenMatteSettings settings = ScreenMatteSettingsOf(s.plate, request.tolerance);
  ChannelPlane& matte = MatteScratch::Sized(scratch.matte, columns, rows);
  ChannelPlane& distance = MatteScratch::Sized(s.distance, columns, rows);
  ChannelPlane& nearClear = MatteScratch::Sized(s.nearClear, columns, rows);
  MatteScratch::Sized(s.raised, columns, rows);
  ChannelPlane& samples = MatteScratch::Sized(s.samples, columns, rows);
  ChannelPlane& hueSamples = MatteScratch::Sized(s.hueSamples, columns, rows);
  ChannelPlane& warmth = MatteScratch::Sized(s.warmth, columns, rows);
  ChannelPlane& excess = MatteScratch::Sized(s.excess, columns, rows);
  // Where pixels can only be a subject of the screen's hue: only near blocks that hold one.
  const bool screenHue = s.plate.holdsScreenHue();
  ChannelPlane* hueOnly = screenHue ? &MatteScratch::Sized(s.hueOnly, columns, rows) : nullptr;
  ChannelPlane* candidate = screenHue ? &MatteScratch::Sized(s.candidate, columns, rows) : nullptr;
  const int teams = ThreadCount(threads, rows);
  // How far a flat subject's excess may change from a pixel to the next: the screen's noise.
  const auto flat = static_cast<std::int32_t>(kFlatLeast + kFlatNoise * s.plate.noise());
  if (s.rows.size() < static_cast<std::size_t>(teams))
    s.rows.resize(static_cast<std::size_t>(teams));
  for (RowRoom& room : s.rows) room.Fit(w, static_cast<std::size_t>(s.plate.columns()));
  auto rowAt = [&](std::uint32_t y) {
    return image.pixels + static_cast<std::ptrdiff_t>(y) * image.stride;
  };
  auto plateRow = [&](RowRoom& room, std::uint32_t y) {
    s.plate.Row(static_cast<std::int32_t>(y), room.blend.data(), room.pr.data(), room.pg.data(),
                room.pb.data());
  };

  // The matte against the plate, and where the screen is clear.
  runner.Run(rows, teams, [&](std::size_t slot, std::int64_t row) {
    const auto y = static_cast<std::uint32_t>(row);
    RowRoom& room = s.rows[slot];
    SplitColours(rowAt(y), l, room.r.data(), room.g.data(), room.b.data(), w, vectorised);
    plateRow(room, y);
    const std::uint8_t* const c[3] = {room.r.data(), room.g.data(), room.b.data()};
    const float* const p[3] = {room.pr.data(), room.pg.data(), room.pb.data()};
    std::uint8_t* alpha = matte.data() + static_cast<std::size_t>(y) * w;
    ScreenMatteRow(c, p, settings, alpha, w);
    ClearDistanceRow(alpha, settings.core.clear, distance.data() + static_cast<std::size_t>(y) * w,
                     w);
    WarmthSampleRow(c, settings.channels, samples.data() + static_cast<std::size_t>(y) * w, w);
    ExcessRow(c, settings.channels, excess.data() + static_cast<std::size_t>(y) * w, w);
    if (screenHue) {
      HueOnlyRow(s.plate, c, p, settings, y, room.near.data(),
                 hueOnly->data() + static_cast<std::size_t>(y) * w, w);
      GrowCandidateRow(c, p, excess.data() + static_cast<std::size_t>(y) * w,
                       candidate->data() + static_cast<std::size_t>(y) * w, w);
    }
  });

  // The matte knowing the subject's warmth, and its core, each row as soon as its warmth is
  // made. Whether any row holds a sample of the screen's hue, whose samples go to a plane of
  // their own: the warmth's means still read the first pass's.
  std::atomic<bool> anyHue = false;
  const auto secondPass = [&](std::size_t slot, std::int64_t row) {
    const auto y = static_cast<std::uint32_t>(row);
    RowRoom& room = s.rows[slot];
    std::uint8_t* pixels = rowAt(y);
    std::uint8_t* alpha = matte.data() + static_cast<std::size_t>(y) * w;
    // Where clear screen is near, from the rows of the first pass around this one.
    const std::uint8_t* around[2 * kCoreReach + 1];
    for (std::int32_t dy = -kCoreReach; dy <= kCoreReach; ++dy) {
      const std::int64_t j = row + dy;
      around[dy + kCoreReach] =
          j < 0 || j >= rows ? nullptr : distance.data() + static_cast<std::size_t>(j) * w;
    }
    std::uint8_t* nearRow = nearClear.data() + static_cast<std::size_t>(y) * w;
    NearClearRow(around, nearRow, w);
    // The warmth is 0 on most rows, where the matte stays as it is.
    std::uint8_t* warm = warmth.data() + static_cast<std::size_t>(y) * w;
    const bool warmRow = Holds(warm, w);
    if (warmRow) {
      plateRow(room, y);
      const float* const p[3] = {room.pr.data(), room.pg.data(), room.pb.data()};
      // Near clear screen, where soft edges lie, the warmth of the farthest sample on each
      // pixel's own ray rather than the mean.
      RayWarmthRow(image, settings, static_cast<std::int32_t>(y), p, nearRow, warm);
      // Where the warmth is 0 the matte is the first pass's: only the columns from the first
      // warm pixel to the last are keyed again.
      std::size_t from = 0, to = 0;
      SpanOf(warm, w, from, to);
      const std::size_t n = to - from;
      SplitColours(pixels + static_cast<std::ptrdiff_t>(from) * l.bytesPerPixel, l,
                   room.r.data() + from, room.g.data() + from, room.b.data() + from, n, vectorised);
      const std::uint8_t* const c[3] = {room.r.data() + from, room.g.data() + from,
                                        room.b.data() + from};
      const float* const q[3] = {p[0] + from, p[1] + from, p[2] + from};
      ScreenMatteRow(c, q, warm + from, settings, alpha + from, n);
    }
    // Where the core would raise; of those, the flat pixels are samples of the subject's excess.
    std::uint8_t* raised = s.raised.data() + static_cast<std::size_t>(y) * w;
    CoreMarksRow(alpha, nearRow, settings.core, raised, w);
    // Only the marked pixels below the top of the core's ramp can be left out.
    const std::int32_t ramp = settings.core.from + kCoreRamp;
    std::uint8_t* mid = room.changed.data();
#pragma omp simd
    for (std::size_t x = 0; x < w; ++x) mid[x] = (raised[x] != 0) & (alpha[x] < ramp) ? 1 : 0;
    std::size_t first = 0, last = 0;
    SpanOf(mid, w, first, last);
    if (first < last) {
      // The plate dimmed or greyed (a flat shadow, a veil of smoke) is no sample of a subject
      // of its hue, though it is flat and may lie a little above the core's level: below the
      // top of the core's ramp, such a pixel is left out. Solid pixels of a near grey lie
      // above it and stay samples.
      if (!warmRow) plateRow(room, y);
      const std::size_t n = last - first;
      const float* const p[3] = {room.pr.data() + first, room.pg.data() + first,
                                 room.pb.data() + first};
      SplitColours(pixels + static_cast<std::ptrdiff_t>(first) * l.bytesPerPixel, l,
                   room.r.data() + first, room.g.data() + first, room.b.data() + first, n,
                   vectorised);
      const std::uint8_t* const c[3] = {room.r.data() + first, room.g.data() + first,
                                        room.b.data() + first};
      std::uint8_t* dimmed = room.near.data() + first;
      ScreenDimmedRow(c, p, settings, dimmed, n);
      for (std::size_t x = 0; x < n; ++x) {
        raised[first + x] = (dimmed[x] != 0) & (mid[first + x] != 0) ? 0 : raised[first + x];
      }
    }
    if (screenHue) {
      MarkHueOnlyRow(alpha, nearRow, hueOnly->data() + static_cast<std::size_t>(y) * w,
                     settings.core.clear, raised, w);
    }
    const std::uint8_t* const near[3] = {
        excess.data() + static_cast<std::size_t>(y > 0 ? y - 1 : y) * w,
        excess.data() + static_cast<std::size_t>(y) * w,
        excess.data() + static_cast<std::size_t>(y + 1 < rows ? y + 1 : y) * w};
    if (HueSampleRow(near, raised, flat, hueSamples.data() + static_cast<std::size_t>(y) * w, w))
      anyHue.store(true, std::memory_order_relaxed);
  };
  WarmthOf(samples, warmth, s.warm, threads, runner, secondPass);

  // A subject of the screen's hue, solid far from clear screen, grown out through the pixels of
  // no grey blend with the plate: grown marks the pixels that become solid.
  const std::uint8_t* grown = nullptr;
  if (screenHue) {
    ChannelPlane& along = MatteScratch::Sized(s.clearAlong, columns, rows);
    std::atomic<bool> anyCandidate = false, anyCore = false;
    runner.Run(rows, teams, [&](std::size_t, std::int64_t y) {
      const std::size_t at = static_cast<std::size_t>(y) * w;
      if (GrowGateRow(matte.data() + at, settings.core.clear, candidate->data() + at,
                      along.data() + at, w))
        anyCandidate.store(true, std::memory_order_relaxed);
    });
    ChannelPlane* from = &MatteScratch::Sized(s.grown, columns, rows);
    if (anyCandidate.load()) {
      runner.Run(rows, teams, [&](std::size_t, std::int64_t y) {
        const std::uint8_t* around[2 * kGrowReach + 1];
        std::size_t count = 0;
        for (std::int64_t j = std::max<std::int64_t>(y - kGrowReach, 0);
             j <= std::min<std::int64_t>(y + kGrowReach, rows - 1); ++j)
          around[count++] = along.data() + static_cast<std::size_t>(j) * w;
        const std::size_t at = static_cast<std::size_t>(y) * w;
        if (GrowCoreRow(candidate->data() + at, around, count, from->data() + at, w))
          anyCore.store(true, std::memory_order_relaxed);
      });
    }
    if (anyCore.load()) {
      ChannelPlane* to = &along;  // done with: its rows were all read by the core
      for (std::int32_t step = 0; step < kGrowSteps; ++step) {
        runner.Run(rows, teams, [&](std::size_t slot, std::int64_t y) {
          const std::uint8_t* const near[3] = {
              y > 0 ? from->data() + static_cast<std::size_t>(y - 1) * w : nullptr,
              from->data() + static_cast<std::size_t>(y) * w,
              y + 1 < rows ? from->data() + static_cast<std::size_t>(y + 1) * w : nullptr};
          const std::size_t at = static_cast<std::size_t>(y) * w;
          GrowStepRow(candidate->data() + at, near, s.rows[slot].near.data(), to->data() + at, w);
        });
        std::swap(from, to);
      }
      grown = from->data();
    }
  }
  // Without a sample of the screen's hue, the hue is 0 everywhere: each row reads a row of 0.
  const bool hueSampled = anyHue.load();

  // The rims of the subject's own colour, the colours unmixed and their spill limited, and the
  // image's own alpha met. Only a partly transparent pixel is unmixed, and only a pixel whose
  // colour changed is written.
  KeyRequest refine = request;
  refine.unblend = 0;
  const bool refines = RefinesMatte(refine);
  const std::ptrdiff_t step = inImage ? l.bytesPerPixel : 1;
  const auto output = [&](std::int64_t y) {
    std::uint8_t* out = target.alpha + static_cast<std::ptrdiff_t>(y) * target.stride;
    const std::uint8_t* from = matte.data() + static_cast<std::size_t>(y) * w;
    for (std::uint32_t x = 0; x < columns; ++x) out[x * step] = from[x];
  };
  // Each row as soon as its hue is made, where there is one.
  const auto thirdPass = [&](std::size_t slot, std::int64_t row) {
    const auto y = static_cast<std::uint32_t>(row);
    RowRoom& room = s.rows[slot];
    std::uint8_t* pixels = rowAt(y);
    std::uint8_t* alpha = matte.data() + static_cast<std::size_t>(y) * w;
    // Only the columns from the first pixel the matte keeps to the last can change, and those
    // a lift may take from alpha 0: the pixels that can only be of the screen's hue.
    std::size_t from = 0, to = 0;
    SpanOf(alpha, w, from, to);
    const std::uint8_t* onlyRow =
        screenHue ? hueOnly->data() + static_cast<std::size_t>(y) * w : nullptr;
    if (onlyRow != nullptr) {
      std::size_t first = 0, last = 0;
      SpanOf(onlyRow, w, first, last);
      if (first < last) {
        from = from < to ? std::min(from, first) : first;
        to = std::max(to, last);
      }
    }
    if (from < to) {
      const std::size_t n = to - from, at = static_cast<std::size_t>(y) * w + from;
      std::uint8_t* kept = alpha + from;
      std::uint8_t* raised = s.raised.data() + at;
      const std::uint8_t* hue = hueSampled ? warmth.data() + at : room.none.data() + from;
      // A pixel of the screen's hue is raised by the core only where flat solid pixels of that
      // hue are near: smoke and shadows, soft everywhere, keep their alpha.
      const std::uint8_t* nearRow = nearClear.data() + at;
      const std::uint8_t* own = excess.data() + at;
      RaiseCoreOfHueRow(kept, nearRow, own, hue, settings.core, raised, n);
      std::uint8_t* const c[3] = {room.r.data() + from, room.g.data() + from, room.b.data() + from};
      std::uint8_t* rowPixels = pixels + static_cast<std::ptrdiff_t>(from) * l.bytesPerPixel;
      SplitColours(rowPixels, l, c[0], c[1], c[2], n, vectorised);
      std::uint8_t* changed = room.changed.data() + from;
      const bool lifts = Holds(hue, n);
      // Beside flat solid pixels of its own hue, a pixel that can only be of that hue is solid
      // far from clear screen, and takes the lift's opacity on the rim.
      const std::uint8_t* only = onlyRow != nullptr && lifts ? onlyRow + from : room.none.data();
      if (onlyRow != nullptr && lifts) {
        MarkHueOnlyRow(kept, nearRow, only, settings.core.clear, raised, n);
        for (std::size_t x = 0; x < n; ++x) {
          kept[x] = only[x] != 0 && raised[x] != 0 && own[x] > 0 && hue[x] > 0 ? 255 : kept[x];
        }
      }
      if (grown != nullptr) {
        const std::uint8_t* solid = grown + at;
        for (std::size_t x = 0; x < n; ++x) {
          kept[x] = solid[x] != 0 ? 255 : kept[x];
          raised[x] = solid[x] != 0 ? 1 : raised[x];
        }
      }
      if (lifts || AnySoft(kept, n)) {
        plateRow(room, y);
        const float* const p[3] = {room.pr.data() + from, room.pg.data() + from,
                                   room.pb.data() + from};
        if (lifts) {
          // Near blocks that hold a subject of the screen's hue, its darker rim is lifted too.
          const std::uint8_t* nearHue = room.none.data();
          if (onlyRow != nullptr && s.plate.ScreenHueInRow(static_cast<std::int32_t>(y))) {
            s.plate.ScreenHueRow(static_cast<std::int32_t>(y), room.near.data());
            nearHue = room.near.data() + from;
          }
          ScreenLiftRow(c, p, hue, only, nearHue, settings, kept, raised, n);
        }
        UnmixRow(c, p, kept, changed, n);
      } else {
        std::fill(changed, changed + n, std::uint8_t{0});
      }
      LimitSpill(c, s.plate.channels(), kept, raised, changed, n);
      const UnblendRowOut out{kept, c[0], c[1], c[2], changed};
      StoreChangedColours(rowPixels, l, out, n, vectorised);
    }
    if (!refines) {
      // Met with the image's own alpha on the way out.
      std::uint8_t* plane =
          inImage ? nullptr : target.alpha + static_cast<std::ptrdiff_t>(y) * target.stride;
      StoreAlpha(alpha, pixels, l, AlphaStore{false, request.combine, plane}, w, vectorised);
    } else if (request.combine != Combine::Replace && l.alpha >= 0) {
      const std::uint8_t* own = pixels + l.alpha;
      for (std::size_t x = 0; x < w; ++x) {
        alpha[x] = CombinedAlpha(alpha[x], own[x * static_cast<std::size_t>(l.bytesPerPixel)],
                                 false, request.combine);
      }
    }
  };
  if (hueSampled) {
    WarmthOf(hueSamples, warmth, s.warm, threads, runner, thirdPass);
  } else {
    runner.Run(rows, teams, thirdPass);
  }
  if (!refines) return;

  // The steps after the matte share their rows among the engine's threads themselves.
  RefineMatte(refine, request.tolerance, image, matte, scratch, runner.EngineThreads(threads));
  runner.Run(rows, teams, [&](std::size_t, std::int64_t y) { output(y); });
}

}  // namespace keyfade
