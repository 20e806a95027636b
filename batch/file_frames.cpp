/*
 * Reads raw frames by position with pread, so that bands of one frame can be read at once through
 * a single descriptor. Read hands the band reader to FillAndKey, notes each band's result in
 * reads_, and then walks those notes from the top to find how much of the frame is valid. offset_
 * carries the place in the file from one call to the next.
 */
#include "batch/file_frames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace keyfade::batch {
namespace {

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
  // Leaves offset_ at -1, which makes usable() false; a failed lseek gives the same value.
  if (::fstat(in, &status) != 0 || !S_ISREG(status.st_mode)) return;
  offset_ = ::lseek(in, 0, SEEK_CUR);
}

FileFrames::~FileFrames() = default;

FrameRead FileFrames::Read(std::vector<std::uint8_t>& frame, const KeyRequest* request) {
  const auto rowBytes = static_cast<std::ptrdiff_t>(width_) * 4;
  // Clears the last frame's notes; a slot for each row lets a band store its result under its
  // first row.
  reads_.assign(static_cast<std::size_t>(height_), BandRead{});
  const PixelImage image{frame.data(), width_, height_, rowBytes, kRgbaLayout};
  keyer_.FillAndKey(
      request, image,
      [&](std::int32_t top, const PixelImage& band) {
        const auto size = static_cast<std::size_t>(band.height * rowBytes);
        const long long got =
            ReadAt(in_, band.pixels, size, offset_ + static_cast<off_t>(top * rowBytes));
        reads_[static_cast<std::size_t>(top)] = BandRead{band.height, got};
        return got == static_cast<long long>(size);
      },
      false);
  // A band short of its size ends the file: the frame holds what came before it.
  long long bytes = 0;
  // If bands start at rows 0, 40 and 80 and the second is short, its bytes count and the third is
  // ignored.
  for (std::int32_t top = 0; top < height_;) {
    const BandRead& read = reads_[static_cast<std::size_t>(top)];
    if (read.got < 0) return FrameRead{-1, static_cast<int>(-read.got)};
    if (read.rows == 0) break;
    bytes += read.got;
    if (read.got < read.rows * rowBytes) break;
    top += read.rows;
  }
  // pread does not move the descriptor's position, so it is set here.
  offset_ += static_cast<off_t>(bytes);
  ::lseek(in_, offset_, SEEK_SET);
  return FrameRead{bytes, 0};
}

}  // namespace keyfade::batch
