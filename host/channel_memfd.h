#pragma once
// A channel of the image in a new memfd, sealed against shrinking, growing, writing and
// further seals: the form in which the host hands a plane out. A colour channel's memfd
// can be kept and sent again until the channel changes.

#include <array>

#include "host/host_image.h"

namespace keyfade {

// Owns one file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();

 private:
  int fd_ = -1;
};

// Throws Failure (out of memory) when the memfd cannot be made.
UniqueFd ChannelMemfd(const HostImage& image, Channel channel);
// The four channels' memfds, red to alpha, filled in one pass over the image.
std::array<UniqueFd, 4> ChannelMemfds(const HostImage& image);

}  // namespace keyfade
