#pragma once
// How much memory one image may take: the rule shared by the reference host, the batch tool
// and the filter, so that an image one of them opens the others can hold too.

#include <QString>
#include <cstdint>

namespace keyfade {

// This machine's physical memory in bytes, or UINT64_MAX when it cannot be told (the
// allocation itself then decides).
std::uint64_t PhysicalMemoryBytes();

// What one image, with every copy a program keeps of it, may take: half of physical memory.
std::uint64_t ImageMemoryBudgetBytes();

// A byte count as a person reads it: "512 MB", "1.5 GB".
QString ByteSizeText(std::uint64_t bytes);

}  // namespace keyfade
