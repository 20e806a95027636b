#include "imageio/png_structure.h"

#include <zlib.h>

#include <QByteArray>
#include <QIODevice>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace keyfade {
namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
constexpr int kSignatureBytes = 8;
constexpr std::uint32_t kLongestChunk = 0x7fffffffu;  // the format's own limit
constexpr qint64 kPiece = 1 << 20;

std::uint32_t BigEndian(const char* bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

// Reads `length` bytes of chunk data in pieces, feeding the checksum; false when the file
// ends first.
bool ReadData(QIODevice& device, std::uint32_t length, uLong& crc) {
  static thread_local QByteArray piece;
  std::uint64_t left = length;
  while (left > 0) {
    const qint64 want = static_cast<qint64>(std::min<std::uint64_t>(left, kPiece));
    piece.resize(want);
    const qint64 got = device.read(piece.data(), want);
    if (got != want) return false;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.constData()), static_cast<uInt>(got));
    left -= static_cast<std::uint64_t>(got);
  }
  return true;
}

std::optional<QString> Check(QIODevice& device, PngExtent extent) {
  char signature[kSignatureBytes];
  if (device.read(signature, kSignatureBytes) != kSignatureBytes ||
      std::memcmp(signature, kSignature, kSignatureBytes) != 0) {
    return std::nullopt;  // not PNG: another reader's business
  }
  const QString cutShort = QStringLiteral("the file ends before its image does");
  bool first = true;
  bool imageData = false;
  for (;;) {
    char head[8];
    if (device.read(head, 8) != 8) return cutShort;
    const std::uint32_t length = BigEndian(head);
    const char* type = head + 4;
    if (length > kLongestChunk) return QStringLiteral("a part of the file has an impossible size");
    const bool isHeader = std::memcmp(type, "IHDR", 4) == 0;
    const bool isData = std::memcmp(type, "IDAT", 4) == 0;
    const bool isEnd = std::memcmp(type, "IEND", 4) == 0;
    if (first && !isHeader) return QStringLiteral("the file has no PNG header");
    first = false;
    if (isEnd && !imageData) return QStringLiteral("the file holds no image data");
    if (isData) {
      imageData = true;
      if (extent == PngExtent::Header) return std::nullopt;
    }
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (!ReadData(device, length, crc)) return cutShort;
    char stored[4];
    if (device.read(stored, 4) != 4) return cutShort;
    // A damaged ancillary chunk (lower-case first letter) is passed over by the reader;
    // only a damaged critical one stops it.
    const bool critical = (type[0] & 0x20) == 0;
    if (critical && BigEndian(stored) != static_cast<std::uint32_t>(crc)) {
      return QStringLiteral("a checksum in the file does not match its data");
    }
    if (isEnd) return std::nullopt;
  }
}

}  // namespace

std::optional<QString> PngStructureDamage(QIODevice& device, PngExtent extent) {
  if (device.isSequential()) return std::nullopt;
  const qint64 start = device.pos();
  const std::optional<QString> damage = Check(device, extent);
  device.seek(start);
  return damage;
}

}  // namespace keyfade
