#pragma once
// One channel of the image: unsigned bytes addressed (x, y), x fastest.
// A plane of MaxX + 1 columns and MaxY + 1 rows holds element (x, y) at y * columns + x.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace keyfade {

// The memory behind a plane. Heap memory by default; the host link may supply memory
// that it shares with the host, so that a plane can be handed over without a copy.
class PlaneStorage {
 public:
  virtual ~PlaneStorage() = default;
  virtual std::uint8_t* bytes() = 0;
};

class ChannelPlane {
 public:
  ChannelPlane() = default;  // no element
  // Zero-filled heap plane. Throws std::bad_alloc when it cannot be allocated.
  ChannelPlane(std::uint32_t columns, std::uint32_t rows);
  // A plane over storage that holds at least columns * rows bytes.
  ChannelPlane(std::uint32_t columns, std::uint32_t rows, std::unique_ptr<PlaneStorage> storage);

  ChannelPlane(ChannelPlane&&) noexcept = default;
  ChannelPlane& operator=(ChannelPlane&&) noexcept = default;
  ChannelPlane(const ChannelPlane&) = delete;
  ChannelPlane& operator=(const ChannelPlane&) = delete;

  // A heap copy of the bytes, independent of this plane.
  ChannelPlane copy() const;

  std::uint32_t columns() const { return columns_; }
  std::uint32_t rows() const { return rows_; }
  std::size_t size() const { return std::size_t{columns_} * rows_; }
  bool empty() const { return size() == 0; }

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::uint8_t& at(std::uint32_t x, std::uint32_t y) {
    return data_[std::size_t{y} * columns_ + x];
  }
  std::uint8_t at(std::uint32_t x, std::uint32_t y) const {
    return data_[std::size_t{y} * columns_ + x];
  }

  PlaneStorage* storage() const { return storage_.get(); }

 private:
  std::uint32_t columns_ = 0;
  std::uint32_t rows_ = 0;
  std::unique_ptr<PlaneStorage> storage_;
  std::uint8_t* data_ = nullptr;
};

// Columns (or rows) of a plane whose highest index is `bound`: bound + 1, or 0 for a
// bound below 0 (an empty image). Computed in 64 bits so that no bound can overflow.
constexpr std::int64_t ExtentOfBound(std::int32_t bound) {
  return bound < 0 ? 0 : std::int64_t{bound} + 1;
}

}  // namespace keyfade
