#pragma once
// Reads typed values off the front of a fuzzer's input; past the end every read gives 0,
// so a short input still makes a whole case.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace keyfade::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte();
  std::uint32_t U32();
  std::uint64_t U64();
  bool Bool() { return (Byte() & 1) != 0; }
  // n raw bytes, fewer when the input runs out.
  std::vector<std::uint8_t> Bytes(std::size_t n);
  // Whatever is left.
  std::vector<std::uint8_t> Rest();
  std::size_t remaining() const { return size_ - offset_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

}  // namespace keyfade::fuzz
