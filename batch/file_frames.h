#pragma once
// Raw frames from a regular file, read by position: the bands of each frame on every core at
// once, each band keyed by the core that read it while it is still in that core's cache (the
// engine's executor decides where a request allows that). One thread copying from the page
// cache is slower than keying a frame on all of them.

#include <sys/types.h>

#include <cstdint>
#include <vector>

#include "keying/image_keyer.h"

namespace keyfade::batch {

struct FrameRead {
  long long bytes = 0;  // fewer than a frame only at the input's end; -1 on an error
  int error = 0;        // errno of the error
};

class FileFrames {
 public:
  // For a regular file, read from where its position stands now; otherwise usable() is false.
  FileFrames(int in, int width, int height);
  ~FileFrames();
  FileFrames(const FileFrames&) = delete;
  FileFrames& operator=(const FileFrames&) = delete;

  bool usable() const { return offset_ >= 0; }

  // Fills `frame` (width x height RGBA pixels) from the file and moves the file's position
  // past what was read, as read() would. With a request, keys the frame as well, in place, if
  // it was read whole. Throws std::bad_alloc when the keying's scratch memory cannot be had.
  FrameRead Read(std::vector<std::uint8_t>& frame, const KeyRequest* request);

 private:
  // What the read of the band from row `top` gave: its rows and its bytes, or -errno.
  struct BandRead {
    std::int32_t rows = 0;
    long long got = 0;
  };

  int in_;
  int width_;
  int height_;
  off_t offset_ = -1;
  std::vector<BandRead> reads_;  // by the band's first row
  ImageKeyer keyer_;             // with a keyer for each thread, for the stream
};

}  // namespace keyfade::batch
