/*
 * Moves channels between interleaved RGBA words and flat planes, with alpha held in a vector that
 * is the authority for it. Writing alpha touches only that vector and clears alphaMerged_; image()
 * merges it back on demand. Each write to a non-empty image takes a new version number, by which
 * AlphaOpaque() and caches elsewhere tell whether an earlier answer still holds. The larger copies
 * are split into ranges of rows, each range working on its own rows.
 */
#include "host/host_image.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "host/plane_copy.h"
#include "host/worker_threads.h"

namespace keyfade {
namespace {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "RGBA8888 read as little-endian words");

void ScatterChannel(QImage& image, Channel channel, const std::uint8_t* plane) {
  // Whole pixels as 32-bit words: the compiler vectorises the masked merge, where a store of
  // every fourth byte stays scalar.
  const int shift = 8 * static_cast<int>(channel);
  // For Green the shift is 8 and the mask 0xffff00ff, so the word 0x44332211 given the byte 0xaa
  // becomes 0x4433aa11.
  const std::uint32_t keep = ~(std::uint32_t{0xff} << shift);
  const int w = image.width();
  const int h = image.height();
  // Fetched once before the rows are split up, since a detach inside a piece would move the pixels
  // under the others.
  std::uint8_t* bits =
      image.bits();  // detaches once if a painter or a caller still shares the image
  const qsizetype stride = image.bytesPerLine();
  ForEachRowPiece(h, w, [&](std::int64_t first, std::int64_t end) {
    for (std::int64_t y = first; y < end; ++y) {
      auto* pixel = reinterpret_cast<std::uint32_t*>(bits + y * stride);
      const std::uint8_t* in = plane + std::size_t(y) * w;
#pragma omp simd
      for (int x = 0; x < w; ++x) pixel[x] = (pixel[x] & keep) | (std::uint32_t{in[x]} << shift);
    }
  });
}

void GatherChannel(const QImage& image, Channel channel, std::uint8_t* plane) {
  const int offset = static_cast<int>(channel);
  const int w = image.width();
  ForEachRowPiece(image.height(), w, [&](std::int64_t first, std::int64_t end) {
    for (std::int64_t y = first; y < end; ++y) {
      const std::uint8_t* pixel =
          image.constScanLine(int(y)) + offset;  // constScanLine: never detaches
      std::uint8_t* out = plane + std::size_t(y) * w;
      for (int x = 0; x < w; ++x) out[x] = pixel[4 * x];
    }
  });
}

std::uint64_t NewVersion() {
  // The first number given is 1, so the 0 in opaqueCheckedVersion_ means "not checked yet" for an
  // image built from a QImage. A default HostImage has alpha version 0 as well, and AlphaOpaque()
  // tells false for it without a scan.
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

}  // namespace

HostImage::HostImage(const QImage& image)
    : image_(image.convertToFormat(QImage::Format_RGBA8888)),
      coloursVersion_(NewVersion()),
      alphaVersion_(NewVersion()) {
  // Filled from the converted image, so both copies of alpha agree and alphaMerged_ can start as
  // true.
  alpha_.resize(pixelCount());
  GatherChannel(image_, Channel::Alpha, alpha_.data());
}

const QImage& HostImage::image() const {
  if (!alphaMerged_) MergeAlpha();
  return image_;
}

// Writes mutable members from a const method, so image() must not run on one object from two
// threads at once while a merge is due.
void HostImage::MergeAlpha() const {
  ScatterChannel(image_, Channel::Alpha, alpha_.data());
  alphaMerged_ = true;
}

void HostImage::CopyChannelTo(Channel channel, std::uint8_t* plane) const {
  // Alpha comes from the vector, because the alpha bytes in image_ may be out of date.
  if (channel == Channel::Alpha)
    CopyPlane(plane, alpha_.data(), alpha_.size());
  else
    GatherChannel(image_, channel, plane);
}

void HostImage::CopyChannelsTo(std::uint8_t* const planes[4]) const {
  const int w = image_.width();
  ForEachRowPiece(image_.height(), w, [&](std::int64_t first, std::int64_t end) {
    for (std::int64_t y = first; y < end; ++y) {
      const std::uint8_t* pixel = image_.constScanLine(int(y));  // never detaches
      const std::size_t row = std::size_t(y) * w;
      std::uint8_t* red = planes[0] + row;
      std::uint8_t* green = planes[1] + row;
      std::uint8_t* blue = planes[2] + row;
      for (int x = 0; x < w; ++x) {
        red[x] = pixel[4 * x];
        green[x] = pixel[4 * x + 1];
        blue[x] = pixel[4 * x + 2];
      }
    }
  });
  CopyPlane(planes[3], alpha_.data(), alpha_.size());
}

void HostImage::SetChannel(Channel channel, const std::uint8_t* plane) {
  if (empty()) return;
  if (channel != Channel::Alpha) {
    // The merge keeps whatever alpha bytes are in image_, current or stale, so alphaMerged_ stays
    // as it is.
    ScatterChannel(image_, channel, plane);
    coloursVersion_ = NewVersion();
    return;
  }
  CopyPlane(alpha_.data(), plane, alpha_.size());
  alphaMerged_ = false;
  alphaVersion_ = NewVersion();
}

void HostImage::InvertAlpha() {
  if (empty()) return;
  std::vector<std::uint8_t> inverted(alpha_.size());
#pragma omp simd
  for (std::size_t i = 0; i < alpha_.size(); ++i) inverted[i] = std::uint8_t(255 - alpha_[i]);
  // Going through SetChannel renews the version and clears alphaMerged_ along with the bytes.
  SetChannel(Channel::Alpha, inverted.data());
}

bool HostImage::AlphaOpaque() const {
  // Scans once per alpha version; later calls return the remembered answer until SetChannel
  // changes the version.
  if (opaqueCheckedVersion_ != alphaVersion_) {
    opaque_ = std::all_of(alpha_.begin(), alpha_.end(), [](std::uint8_t a) { return a == 255; });
    opaqueCheckedVersion_ = alphaVersion_;
  }
  return opaque_;
}

bool SamePixels(const HostImage& a, const HostImage& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  if (a.empty()) return true;
  if (a.alpha_ != b.alpha_) return false;
  // The colours' own alpha bytes may be stale: compare the other three bytes of each word.
  const QImage& ca = a.image_;
  const QImage& cb = b.image_;
  if (ca.constBits() == cb.constBits()) return true;  // still shared: untouched since the copy
  for (int y = 0; y < ca.height(); ++y) {
    const auto* pa = reinterpret_cast<const std::uint32_t*>(ca.constScanLine(y));
    const auto* pb = reinterpret_cast<const std::uint32_t*>(cb.constScanLine(y));
    for (int x = 0; x < ca.width(); ++x) {
      // The mask drops the top byte, which is alpha: 0xff112233 and 0x00112233 differ by
      // 0xff000000, which masks to 0, so they count as equal here.
      if ((pa[x] ^ pb[x]) & 0x00ffffffu) return false;
    }
  }
  return true;
}

}  // namespace keyfade
