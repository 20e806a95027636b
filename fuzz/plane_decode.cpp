// The plane decoding of a host's reply: MappedPlane and ReceivePlane given columns, rows
// and a descriptor made from the input: a memfd with or without each seal, shorter or
// longer than it claims or empty; a memfd reopened read-only, write-only or as a path; a
// plain file, a pipe, a socket, a device, a directory, a closed or negative descriptor.
// Only a memfd sealed against shrinking and growing, of exactly columns * rows bytes and
// readable (unless empty), may be accepted, and then its bytes must come through unchanged.

#include <fcntl.h>
#include <linux/memfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/failure.h"
#include "platform/memfd_plane.h"

#ifndef F_SEAL_FUTURE_WRITE
#define F_SEAL_FUTURE_WRITE 0x0010
#endif

namespace {

using keyfade::Failure;
namespace failure = keyfade::failure;

constexpr std::size_t kMaxActual = 1 << 16;  // the largest file a case makes

[[noreturn]] void Wrong(const char* what) {
  std::fprintf(stderr, "plane decoding: %s\n", what);
  std::abort();
}

enum class Kind {
  SealableMemfd,
  UnsealableMemfd,  // memfd_create without MFD_ALLOW_SEALING: carries F_SEAL_SEAL only
  ReopenedReadOnly,
  ReopenedWriteOnly,
  PathOnly,
  TmpFile,
  Pipe,
  Socket,
  DevNull,
  DevZero,
  Directory,
  Closed,
  Negative,
  kCount
};

void Fill(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0) Wrong("cannot fill a test file");
    done += static_cast<std::size_t>(n);
  }
}

int Reopen(int fd, int flags) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return open(path.c_str(), flags | O_CLOEXEC);
}

// The descriptor a case hands over, and the descriptors to close after it.
struct Descriptor {
  int fd = -1;
  std::vector<int> owned;
  bool acceptable = false;  // a readable memfd sealed against shrinking and growing
  std::size_t size = 0;
  ~Descriptor() {
    for (int f : owned) close(f);
  }
};

void MakeMemfd(Descriptor& d, Kind kind, unsigned seals, const std::vector<std::uint8_t>& bytes) {
  const unsigned flags = MFD_CLOEXEC | (kind == Kind::UnsealableMemfd ? 0u : MFD_ALLOW_SEALING);
  const int memfd = memfd_create("fuzz-plane", flags);
  if (memfd < 0) Wrong("memfd_create failed");
  d.owned.push_back(memfd);
  if (ftruncate(memfd, static_cast<off_t>(bytes.size())) != 0) Wrong("ftruncate failed");
  Fill(memfd, bytes);
  int wanted = 0;
  if (seals & 1) wanted |= F_SEAL_SHRINK;
  if (seals & 2) wanted |= F_SEAL_GROW;
  if (seals & 4) wanted |= F_SEAL_WRITE;
  if (seals & 8) wanted |= F_SEAL_FUTURE_WRITE;
  if (seals & 16) wanted |= F_SEAL_SEAL;
  bool sealed = false;
  if (kind != Kind::UnsealableMemfd && wanted != 0) sealed = fcntl(memfd, F_ADD_SEALS, wanted) == 0;
  const bool shrinkAndGrow =
      sealed && (wanted & (F_SEAL_SHRINK | F_SEAL_GROW)) == (F_SEAL_SHRINK | F_SEAL_GROW);
  d.fd = memfd;
  d.acceptable = shrinkAndGrow;
  switch (kind) {
    case Kind::ReopenedReadOnly:
      d.fd = Reopen(memfd, O_RDONLY);
      break;
    case Kind::ReopenedWriteOnly:  // unreadable, which only an empty plane never notices
      d.fd = Reopen(memfd, O_WRONLY);
      d.acceptable = d.acceptable && bytes.empty();
      break;
    case Kind::PathOnly:
      d.fd = Reopen(memfd, O_PATH);
      d.acceptable = false;
      break;
    default:
      break;
  }
  if (d.fd != memfd) {
    if (d.fd < 0) Wrong("cannot reopen a memfd");
    d.owned.push_back(d.fd);
  }
}

void Make(Descriptor& d, Kind kind, unsigned seals, const std::vector<std::uint8_t>& bytes) {
  d.size = bytes.size();
  switch (kind) {
    case Kind::SealableMemfd:
    case Kind::UnsealableMemfd:
    case Kind::ReopenedReadOnly:
    case Kind::ReopenedWriteOnly:
    case Kind::PathOnly:
      MakeMemfd(d, kind, seals, bytes);
      return;
    case Kind::TmpFile: {
      d.fd = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
      if (d.fd < 0) return;  // no O_TMPFILE here: the case is a negative descriptor instead
      d.owned.push_back(d.fd);
      if (ftruncate(d.fd, static_cast<off_t>(bytes.size())) != 0) Wrong("ftruncate failed");
      Fill(d.fd, bytes);
      return;
    }
    case Kind::Pipe: {
      int p[2];
      if (pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0) Wrong("pipe failed");
      d.owned = {p[0], p[1]};
      (void)!write(p[1], bytes.data(), std::min<std::size_t>(bytes.size(), 4096));
      d.fd = p[0];
      return;
    }
    case Kind::Socket: {
      int s[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s) != 0) Wrong("socketpair failed");
      d.owned = {s[0], s[1]};
      d.fd = s[0];
      return;
    }
    case Kind::DevNull:
      d.fd = open("/dev/null", O_RDWR | O_CLOEXEC);
      break;
    case Kind::DevZero:
      d.fd = open("/dev/zero", O_RDWR | O_CLOEXEC);
      break;
    case Kind::Directory:
      d.fd = open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      break;
    case Kind::Closed: {
      d.fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
      close(d.fd);  // a number that names nothing now
      return;
    }
    case Kind::Negative:
      d.fd = -1 - static_cast<int>(seals);
      return;
    case Kind::kCount:
      return;
  }
  if (d.fd >= 0) d.owned.push_back(d.fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  keyfade::fuzz::FuzzInput in(data, size);
  const Kind kind = static_cast<Kind>(in.Byte() % static_cast<int>(Kind::kCount));
  const unsigned seals = in.Byte();
  const std::uint8_t shape = in.Byte();
  std::uint32_t columns = 0, rows = 0;
  if (shape & 1) {  // any claim at all, up to 2^32 - 1 by 2^32 - 1
    columns = in.U32();
    rows = in.U32();
  } else {                                                      // a claim small enough to be met
    columns = in.Byte() | (std::uint32_t{in.Byte()} % 4) << 8;  // up to 1023
    rows = in.Byte();
  }
  const std::uint64_t claimed = std::uint64_t{columns} * rows;
  // The file's real size: as claimed, one byte short or long, or a size of the input's own.
  std::int64_t actual = static_cast<std::int64_t>(std::min<std::uint64_t>(claimed, kMaxActual));
  switch ((shape >> 1) % 4) {
    case 1:
      actual -= 1;
      break;
    case 2:
      actual += 1;
      break;
    case 3:
      actual = in.U32() % (kMaxActual + 1);
      break;
  }
  actual = std::clamp<std::int64_t>(actual, 0, kMaxActual);
  const std::vector<std::uint8_t> pattern = in.Rest();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(actual));
  if (!pattern.empty() && !bytes.empty()) {  // the pattern repeated, doubling what is filled
    std::size_t filled = std::min(pattern.size(), bytes.size());
    std::memcpy(bytes.data(), pattern.data(), filled);
    while (filled < bytes.size()) {
      const std::size_t n = std::min(filled, bytes.size() - filled);
      std::memcpy(bytes.data() + filled, bytes.data(), n);
      filled += n;
    }
  }

  Descriptor d;
  Make(d, kind, seals, bytes);
  const bool expectAccepted = d.acceptable && claimed == bytes.size();

  try {
    keyfade::MappedPlane mapped(columns, rows, d.fd);
    if (!expectAccepted) Wrong("a descriptor that is not a sealed memfd of its size was mapped");
    if (mapped.size() != bytes.size()) Wrong("the mapping has the wrong size");
    if (!bytes.empty() && std::memcmp(mapped.data(), bytes.data(), bytes.size()) != 0)
      Wrong("the mapped bytes differ");
  } catch (const Failure& f) {
    if (expectAccepted) Wrong("a sealed memfd of the right size was refused");
    if (f.number() != failure::kBadPlane) Wrong("a refused plane is not a bad plane");
  }

  try {
    keyfade::ChannelPlane plane = keyfade::ReceivePlane(columns, rows, d.fd);
    if (!expectAccepted) Wrong("a descriptor that is not a sealed memfd of its size was received");
    if (plane.columns() != columns || plane.rows() != rows)
      Wrong("the received plane has the wrong shape");
    if (!bytes.empty() && std::memcmp(plane.data(), bytes.data(), bytes.size()) != 0)
      Wrong("the received bytes differ");
    if (keyfade::MemfdOf(plane) < 0) Wrong("a received plane is not in a memfd of its own");
    if (keyfade::MemfdOf(plane) == d.fd) Wrong("a received plane shares the sender's descriptor");
    // Only a file that nobody can rewrite any more may be kept instead of copied.
    struct stat sent {
    }, kept{};
    const bool sameFile = fstat(d.fd, &sent) == 0 && fstat(keyfade::MemfdOf(plane), &kept) == 0 &&
                          sent.st_dev == kept.st_dev && sent.st_ino == kept.st_ino;
    if (sameFile != keyfade::IsReadOnlyPlane(plane))
      Wrong("a received plane shares the sender's file, or is read-only, but not both");
    if (sameFile && (fcntl(d.fd, F_GET_SEALS) & F_SEAL_WRITE) == 0)
      Wrong("a plane the sender can still rewrite was kept instead of copied");
  } catch (const Failure& f) {
    if (expectAccepted) Wrong("a sealed memfd of the right size was not received");
    if (f.number() != failure::kBadPlane) Wrong("a refused plane is not a bad plane");
  }
  return 0;
}
