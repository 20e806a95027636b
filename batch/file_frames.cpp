#include "batch/file_frames.h"

#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>

namespace keyfade::batch {
namespace {

// Rows per band: about 256 KB, so that a band stays in the reading core's cache until it is
// keyed.
std::int64_t RowsPerBand(int width) {
  return std::max<std::int64_t>(1, (std::int64_t{1} << 18) / (std::int64_t{width} * 4));
}

// Reads `size` bytes at `offset` into `to`: the bytes read (fewer only at the file's end), or
// -errno.
long long ReadAt(int in, std::uint8_t* to, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(in, to + done, size - done, offset + static_cast<off_t>(done));
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      return -errno;
    }
  }
  return static_cast<long long>(done);
}

}  // namespace

FileFrames::FileFrames(int in, int width, int height) : in_(in), width_(width), height_(height) {
  struct stat status {};
  if (::fstat(in, &status) != 0 || !S_ISREG(status.st_mode)) return;
  offset_ = ::lseek(in, 0, SEEK_CUR);
}

FileFrames::~FileFrames() = default;

FrameRead FileFrames::Read(std::vector<std::uint8_t>& frame, const KeyRequest* request) {
  const std::int64_t rows = RowsPerBand(width_);
  const std::int64_t bands = (height_ + rows - 1) / rows;
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
  // Bands are keyed apart only where each pixel's alpha is its own business.
  const bool keyBands = request != nullptr && !RefinesMatte(*request) && !request->autoTolerance &&
                        !NeedsWholeImage(*request);
  const auto threads = static_cast<std::size_t>(omp_get_max_threads());
  filled_.assign(static_cast<std::size_t>(bands), 0);
  if (keyBands && keyers_.size() < threads) keyers_.resize(threads);
  std::atomic<bool> outOfMemory = false;
#pragma omp parallel for schedule(dynamic)
  for (std::int64_t band = 0; band < bands; ++band) {
    const std::int64_t top = band * rows, count = std::min(rows, height_ - top);
    const std::size_t from = static_cast<std::size_t>(top) * rowBytes;
    const std::size_t size = static_cast<std::size_t>(count) * rowBytes;
    const long long got =
        ReadAt(in_, frame.data() + from, size, offset_ + static_cast<off_t>(from));
    filled_[static_cast<std::size_t>(band)] = got;
    if (!keyBands || got != static_cast<long long>(size)) continue;
    try {
      auto& keyer = keyers_[static_cast<std::size_t>(omp_get_thread_num())];
      if (!keyer) keyer = std::make_unique<PixelKeyer>();
      keyer->Key(*request,
                 PixelImage{frame.data() + from, width_, static_cast<std::int32_t>(count),
                            static_cast<std::ptrdiff_t>(rowBytes), kRgbaLayout},
                 1);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  }
  // A band short of its size ends the file: the frame holds what came before it.
  long long bytes = 0;
  for (std::int64_t band = 0; band < bands; ++band) {
    const long long got = filled_[static_cast<std::size_t>(band)];
    if (got < 0) return FrameRead{-1, static_cast<int>(-got)};
    bytes += got;
    const auto bandRows = static_cast<std::size_t>(std::min(rows, height_ - band * rows));
    if (static_cast<std::size_t>(got) < bandRows * rowBytes) break;
  }
  offset_ += static_cast<off_t>(bytes);
  ::lseek(in_, offset_, SEEK_SET);
  if (outOfMemory) throw std::bad_alloc();
  if (request != nullptr && !keyBands && static_cast<std::size_t>(bytes) == frame.size()) {
    whole_.Key(*request, PixelImage{frame.data(), width_, height_,
                                    static_cast<std::ptrdiff_t>(rowBytes), kRgbaLayout});
  }
  return FrameRead{bytes, 0};
}

}  // namespace keyfade::batch
