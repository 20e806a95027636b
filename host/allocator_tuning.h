#pragma once
// How the host asks the C library's allocator to give freed memory back. By default glibc
// raises the size from which it maps a block alone each time such a block is freed (up to
// 32 MB), and the size of free memory at the top of a heap that it gives back with it (up
// to 64 MB, which a thread's heap never reaches): after a WebP save of a 45 MP image, the
// next PNG save's whole 244 MB peak stayed with the process, and each save kept more. With
// the threshold fixed at that largest value, the heaps give back what is free at their top
// as they do at start-up, and large blocks still come from the heaps, as after the first
// save (a live update is as quick).

namespace keyfade {

// Fixes the size from which a block is mapped alone at 32 MB. Call once, early.
void GiveFreedMemoryBack();

}  // namespace keyfade
