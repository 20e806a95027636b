#include "python/kept_buffers.h"

#include <sys/mman.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>

namespace py = pybind11;

namespace keyfade::python {
namespace {

// Two: a caller who keys frame after frame still holds the last result while the next is made.
constexpr std::size_t kKeptBuffers = 2;
// Below this, malloc's own free lists already hand memory back without the kernel.
constexpr std::size_t kKeptFrom = std::size_t{1} << 22;
constexpr std::size_t kHugePage = std::size_t{1} << 21;

struct Buffer {
  void* data = nullptr;
  std::size_t bytes = 0;
};

std::mutex keptLock;
std::vector<Buffer> kept;  // the oldest first

void Release(Buffer buffer) {
  if (buffer.bytes >= kKeptFrom) {
    const std::lock_guard<std::mutex> guard(keptLock);
    if (kept.size() == kKeptBuffers) {
      std::free(kept.front().data);
      kept.erase(kept.begin());
    }
    kept.push_back(buffer);
    return;
  }
  std::free(buffer.data);
}

Buffer Acquire(std::size_t bytes) {
  if (bytes >= kKeptFrom) {
    const std::lock_guard<std::mutex> guard(keptLock);
    for (auto it = kept.begin(); it != kept.end(); ++it) {
      if (it->bytes == bytes) {
        const Buffer found = *it;
        kept.erase(it);
        return found;
      }
    }
  }
  // Large buffers on huge pages, as numpy places its own: far fewer faults on first touch.
  const std::size_t alignment = bytes >= kKeptFrom ? kHugePage : alignof(std::max_align_t);
  const std::size_t rounded =
      (std::max<std::size_t>(bytes, 1) + alignment - 1) / alignment * alignment;
  void* data = std::aligned_alloc(alignment, rounded);
  if (data == nullptr) throw std::bad_alloc();
  if (bytes >= kKeptFrom) ::madvise(data, rounded, MADV_HUGEPAGE);
  return Buffer{data, bytes};
}

}  // namespace

py::array_t<std::uint8_t> NewByteArray(const std::vector<py::ssize_t>& shape) {
  std::size_t bytes = 1;
  for (const py::ssize_t extent : shape) {
    if (extent < 0 || (extent > 0 && bytes > SIZE_MAX / static_cast<std::size_t>(extent))) {
      throw std::bad_alloc();
    }
    bytes *= static_cast<std::size_t>(extent);
  }
  const Buffer buffer = Acquire(bytes);
  auto owner = std::make_unique<Buffer>(buffer);
  py::capsule keeper(owner.get(), [](void* held) {
    std::unique_ptr<Buffer> gone(static_cast<Buffer*>(held));
    Release(*gone);
  });
  owner.release();
  return py::array_t<std::uint8_t>(shape, static_cast<std::uint8_t*>(buffer.data), keeper);
}

}  // namespace keyfade::python
