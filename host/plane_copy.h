#pragma once
// A copy of a plane, shared among the worker threads when it is large.

#include <cstddef>
#include <cstdint>

namespace keyfade {

void CopyPlane(std::uint8_t* to, const std::uint8_t* from, std::size_t size);

}  // namespace keyfade
