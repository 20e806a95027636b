#include "gstreamer/band_keyer.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace keyfade::gst {
namespace {

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// A keyer takes the room it keeps (per piece, whatever the frame's size) on its first call.
// Any keyer here may meet its first band frames after the first, when the others have left
// it none before; it takes its room at once instead, so that no later frame allocates.
void TakeRoom(PixelKeyer& keyer) {
  std::uint8_t pixel[4] = {0, 0, 0, 255};
  try {
    keyer.Key(KeyRequest{}, PixelImage{pixel, 1, 1, 4, kRgbaLayout}, 1);
  } catch (...) {
    // Short of memory: its first band will say so.
  }
}

constexpr std::uint64_t Ticket(std::uint32_t generation, std::uint32_t band) {
  return (std::uint64_t{generation} << 32) | band;
}

}  // namespace

struct BandKeyer::Worker {
  std::size_t index = 0;  // in workers_
  PixelKeyer keyer;
  std::thread thread;
};

BandKeyer::BandKeyer() { TakeRoom(own_); }

BandKeyer::~BandKeyer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (auto& worker : workers_) worker->thread.join();
}

void BandKeyer::KeyBands(PixelKeyer& keyer, const Frame& frame) {
  std::uint64_t ticket = next_.load();
  for (;;) {
    const auto band = static_cast<std::uint32_t>(ticket);
    if (ticket >> 32 != frame.generation || band >= static_cast<std::uint32_t>(frame.bands)) return;
    if (!next_.compare_exchange_weak(ticket, ticket + 1)) continue;

    const std::int64_t top = std::int64_t{band} * frame.rowsPerBand;
    PixelImage part = frame.image;
    part.pixels = frame.image.pixels + top * frame.image.stride;
    part.height = static_cast<std::int32_t>(
        std::min<std::int64_t>(frame.rowsPerBand, frame.image.height - top));
    try {
      keyer.Key(*frame.request, part, 1);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
    if (done_.fetch_add(1) + 1 == frame.bands) {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_.notify_one();
    }
    ticket = next_.load();
  }
}

void BandKeyer::Run(Worker& worker) {
  TakeRoom(worker.keyer);
  std::uint32_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  ++ready_;
  ready_changed_.notify_one();
  for (;;) {
    start_.wait(lock, [&] { return stopping_ || frame_.generation != seen; });
    if (stopping_) return;
    const Frame frame = frame_;
    seen = frame.generation;
    // Threads beyond this frame's number sit it out.
    if (worker.index >= frame.helpers) continue;
    lock.unlock();
    KeyBands(worker.keyer, frame);
    lock.lock();
  }
}

void BandKeyer::Key(const KeyRequest& request, const PixelImage& image, int threads) {
  if (image.width <= 0 || image.height <= 0) {
    own_.Key(request, image, 1);
    return;
  }
  const std::int64_t rowsPerBand =
      std::clamp<std::int64_t>(kBandPixels / image.width, 1, image.height);
  const std::int64_t bands = (image.height + rowsPerBand - 1) / rowsPerBand;
  const auto helpers = static_cast<std::size_t>(
      std::min<std::int64_t>(threads > 0 ? threads : UsableCores(), bands) - 1);
  if (helpers == 0) {
    own_.Key(request, image, 1);
    return;
  }
  // A thread that cannot be started leaves workers_ as it was: every worker there has a
  // thread, which the frames wait to be ready and the destructor joins.
  workers_.reserve(helpers);
  while (workers_.size() < helpers) {
    auto worker = std::make_unique<Worker>();
    Worker& w = *worker;
    w.index = workers_.size();
    w.thread = std::thread([this, &w] { Run(w); });
    std::lock_guard<std::mutex> lock(mutex_);
    workers_.push_back(std::move(worker));
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_changed_.wait(lock, [&] { return ready_ == workers_.size(); });
  }

  Frame frame;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    frame.request = &request;
    frame.image = image;
    frame.rowsPerBand = static_cast<std::int32_t>(rowsPerBand);
    frame.bands = static_cast<std::int32_t>(bands);
    frame.helpers = helpers;
    // 0 is the generation no frame has, which a new thread starts from.
    frame.generation = frame_.generation + 1 == 0 ? 1 : frame_.generation + 1;
    frame_ = frame;
    failure_ = nullptr;
    done_.store(0);
    next_.store(Ticket(frame.generation, 0));
  }
  // One call wakes them all, so that this thread starts on its own bands at once.
  start_.notify_all();
  KeyBands(own_, frame);

  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [&] { return done_.load() == frame.bands; });
  const std::exception_ptr failure = failure_;
  failure_ = nullptr;
  lock.unlock();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace keyfade::gst
