/*
 * Every read goes through one offset that never passes the end of the input.
 */
#include "fuzz/fuzz_input.h"

#include <algorithm>

namespace keyfade::fuzz {

std::uint8_t FuzzInput::Byte() { return offset_ < size_ ? data_[offset_++] : 0; }

std::uint32_t FuzzInput::U32() {
  std::uint32_t v = 0;
  // Least significant byte first: 01 02 00 00 gives 0x0201, or 513.
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{Byte()} << (8 * i);
  return v;
}

std::uint64_t FuzzInput::U64() {
  // A separate statement, because the operands of | have no fixed evaluation order.
  const std::uint64_t low = U32();
  return low | (std::uint64_t{U32()} << 32);
}

std::vector<std::uint8_t> FuzzInput::Bytes(std::size_t n) {
  n = std::min(n, remaining());
  std::vector<std::uint8_t> out(data_ + offset_, data_ + offset_ + n);
  offset_ += n;
  return out;
}

std::vector<std::uint8_t> FuzzInput::Rest() { return Bytes(remaining()); }

}  // namespace keyfade::fuzz
