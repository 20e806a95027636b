#pragma once
// Keys a frame in bands of rows shared out among threads of its own, which sleep between
// frames.
//
// The engine's own threads wait for the next run by spinning for a while before they sleep;
// the programs ask them to sleep at once, before the runtime starts, but a plugin lives in
// somebody else's process and cannot. At a frame every millisecond, spinning threads hold
// every core of a busy machine. These threads wait on a condition variable instead, and the
// bands are handed out one at a time: the calling thread starts at once, and a thread that
// the system wakes late finds the frame's work done by the others rather than holding the
// frame up.
//
// Only for requests whose every step looks at one pixel alone (no RefinesMatte): each band is
// then keyed as the whole frame would be, byte for byte.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "keying/key_pixels.h"

namespace keyfade::gst {

class BandKeyer {
 public:
  BandKeyer();
  ~BandKeyer();
  BandKeyer(const BandKeyer&) = delete;
  BandKeyer& operator=(const BandKeyer&) = delete;

  // Keys `image` as PixelKeyer::Key does, on at most `threads` threads (0 or below: one per
  // core this process may use), the caller's among them. Throws what PixelKeyer::Key throws.
  // One call at a time.
  void Key(const KeyRequest& request, const PixelImage& image, int threads);

  // About this many pixels a band: small enough that late threads cost little, large enough
  // that handing a band out costs nothing beside keying it.
  static constexpr std::int64_t kBandPixels = 32768;

 private:
  struct Worker;
  struct Frame {
    const KeyRequest* request = nullptr;
    PixelImage image;
    std::int32_t rowsPerBand = 1;
    std::int32_t bands = 0;
    std::size_t helpers = 0;  // threads besides the caller's
    std::uint32_t generation = 0;
  };
  void Run(Worker& worker);
  // Keys bands of `frame` until none is left to take.
  void KeyBands(PixelKeyer& keyer, const Frame& frame);

  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable finished_;
  std::vector<std::unique_ptr<Worker>> workers_;
  PixelKeyer own_;
  // Under mutex_: the frame under way, whether the threads are to end, the first failure.
  Frame frame_;
  bool stopping_ = false;
  std::exception_ptr failure_;
  // Threads that have taken their room and wait for frames; a frame starts when all have.
  std::size_t ready_ = 0;
  std::condition_variable ready_changed_;
  // The next band to take, with the frame's generation in the upper half so that a thread
  // still holding an earlier frame takes nothing of this one.
  std::atomic<std::uint64_t> next_{0};
  std::atomic<std::int32_t> done_{0};
};

}  // namespace keyfade::gst
