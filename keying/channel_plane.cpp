/*
 * Gives planes their heap memory and their copies. The zero-filling constructor and copy() both go
 * through the constructor that takes storage, which keeps the storage's byte pointer so that at()
 * needs no virtual call.
 */
#include "keying/channel_plane.h"

#include <cstring>

namespace keyfade {
namespace {

class HeapStorage final : public PlaneStorage {
 public:
  explicit HeapStorage(std::size_t size, bool zero)
      : bytes_(zero ? std::make_unique<std::uint8_t[]>(size)
                    : std::make_unique_for_overwrite<std::uint8_t[]>(size)) {}
  std::uint8_t* bytes() override { return bytes_.get(); }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
};

}  // namespace

ChannelPlane::ChannelPlane(std::uint32_t columns, std::uint32_t rows)
    : ChannelPlane(columns, rows,
                   std::make_unique<HeapStorage>(std::size_t{columns} * rows, true)) {}

// Members are initialised in the order of their declaration, so data_ must read storage_, already
// filled, and not the moved-from parameter.
ChannelPlane::ChannelPlane(std::uint32_t columns, std::uint32_t rows,
                           std::unique_ptr<PlaneStorage> storage)
    : columns_(columns),
      rows_(rows),
      storage_(std::move(storage)),
      data_(storage_ ? storage_->bytes() : nullptr) {}

ChannelPlane ChannelPlane::copy() const {
  ChannelPlane result(columns_, rows_, std::make_unique<HeapStorage>(size(), false));
  // A default-made plane has a null data_, which memcpy must not be given even for 0 bytes.
  if (size() != 0) std::memcpy(result.data(), data_, size());
  return result;
}

}  // namespace keyfade
