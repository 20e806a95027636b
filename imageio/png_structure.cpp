/*
 * Walks a PNG's chunks in file order and returns a message for the first damage it meets, or
 * nothing. PngStructureDamage notes the device's position, lets Check read forward from there and
 * then seeks back. For each chunk, Check tests the length, the name and the order rules before it
 * reads the data, which ReadData or the header branch adds to a running checksum. Pixel data is
 * checksummed but never decompressed.
 */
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
// The array above also holds a terminating zero, so its sizeof would be 9, one more than the
// signature.
constexpr int kSignatureBytes = 8;
constexpr std::uint32_t kLongestChunk = 0x7fffffffu;  // the format's own limit
constexpr qint64 kPiece = 1 << 20;

std::uint32_t BigEndian(const char* bytes) {
  // Plain char may be signed, and a byte from 0x80 up would then smear its sign over the higher
  // bits. Bytes 00 00 01 00 give 256.
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

// Reads `length` bytes of chunk data in pieces, feeding the checksum; false when the file
// ends first.
bool ReadData(QIODevice& device, std::uint32_t length, uLong& crc) {
  // One buffer per thread, reused between chunks, so a length field claiming 2 GB costs at most
  // one piece of memory.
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

QString Damaged(const char* what) {
  return QStringLiteral("holds damaged image data: %1").arg(QLatin1String(what));
}

// libpng's own limit on either side; Qt's reader does not change it.
constexpr std::uint32_t kLongestSide = 1'000'000;

struct Header {
  std::uint8_t colourType = 0;
};

// What libpng would refuse in the header chunk's 13 bytes.
std::optional<QString> HeaderDamage(const char* bytes, Header& header) {
  const std::uint32_t width = BigEndian(bytes);
  const std::uint32_t height = BigEndian(bytes + 4);
  const auto depth = static_cast<std::uint8_t>(bytes[8]);
  const auto colourType = static_cast<std::uint8_t>(bytes[9]);
  const auto compression = static_cast<std::uint8_t>(bytes[10]);
  const auto filter = static_cast<std::uint8_t>(bytes[11]);
  const auto interlace = static_cast<std::uint8_t>(bytes[12]);
  const QString damaged = Damaged("the file's PNG header is damaged");
  // Sides beyond the format's 31-bit limit count as damage, so this test comes before the size
  // message: 2,000,000 is reported as too large, 0x80000000 as a damaged header.
  if (width == 0 || height == 0 || width > kLongestChunk || height > kLongestChunk) return damaged;
  if (width > kLongestSide || height > kLongestSide) {
    return QStringLiteral(
               "at %1 x %2 pixels it is larger than PNG files may be here (at most "
               "%3 pixels a side)")
        .arg(width)
        .arg(height)
        .arg(kLongestSide);
  }
  const bool depthKnown = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
  bool fits = false;
  switch (colourType) {
    case 0:  // grey
      fits = depthKnown;
      break;
    case 3:  // palette
      fits = depthKnown && depth <= 8;
      break;
    case 2:  // RGB
    case 4:  // grey and alpha
    case 6:  // RGBA
      fits = depth == 8 || depth == 16;
      break;
    default:
      break;
  }
  if (!fits || compression != 0 || filter != 0 || interlace > 1) return damaged;
  header.colourType = colourType;
  return std::nullopt;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::optional<QString> Check(QIODevice& device, PngExtent extent) {
  char signature[kSignatureBytes];
  if (device.read(signature, kSignatureBytes) != kSignatureBytes ||
      std::memcmp(signature, kSignature, kSignatureBytes) != 0) {
    return std::nullopt;  // not PNG: another reader's business
  }
  const QString cutShort = Damaged("the file ends before its image does");
  bool first = true;
  bool imageData = false;
  bool palette = false;
  Header header;
  // Each pass either returns or consumes at least 12 bytes (length, name, checksum), so the loop
  // ends even on a file of empty chunks.
  for (;;) {
    char head[8];
    if (device.read(head, 8) != 8) return cutShort;
    const std::uint32_t length = BigEndian(head);
    const char* type = head + 4;
    if (length > kLongestChunk) return Damaged("a part of the file has an impossible size");
    if (!IsLetter(type[0]) || !IsLetter(type[1]) || !IsLetter(type[2]) || !IsLetter(type[3])) {
      return Damaged("a part of the file has a damaged name");
    }
    const bool isHeader = std::memcmp(type, "IHDR", 4) == 0;
    const bool isPalette = std::memcmp(type, "PLTE", 4) == 0;
    const bool isData = std::memcmp(type, "IDAT", 4) == 0;
    const bool isEnd = std::memcmp(type, "IEND", 4) == 0;
    const bool critical = (type[0] & 0x20) == 0;
    // One comparison covers both faults: a first chunk that is not IHDR, and an IHDR after the
    // first.
    if (first != isHeader) return Damaged("the file's PNG header is missing or repeated");
    if (critical && !isHeader && !isPalette && !isData && !isEnd) {
      return Damaged("the file holds a part that no PNG reader knows");
    }
    if (isEnd && !imageData) return Damaged("the file holds no image data");
    palette = palette || isPalette;
    if (isData) {
      if (header.colourType == 3 && !palette) {
        return Damaged("the file's colour table is missing");
      }
      imageData = true;
      // Returns before this chunk's data and checksum are read; the palette test above has already
      // run.
      if (extent == PngExtent::Header) return std::nullopt;
    }
    // The checksum covers the chunk's name and data but not its length, so it starts from the four
    // name bytes.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (isHeader) {
      char bytes[13];
      if (length != sizeof bytes) return Damaged("the file's PNG header is damaged");
      if (device.read(bytes, sizeof bytes) != sizeof bytes) return cutShort;
      crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes), sizeof bytes);
      // Runs before the stored checksum is compared, so an impossible field is reported as such
      // even when the checksum is wrong too.
      if (const auto damage = HeaderDamage(bytes, header)) return damage;
    } else if (!ReadData(device, length, crc)) {
      return cutShort;
    }
    first = false;
    char stored[4];
    if (device.read(stored, 4) != 4) return cutShort;
    // A damaged ancillary chunk (lower-case first letter) is passed over by the reader;
    // only a damaged critical one stops it.
    if (critical && BigEndian(stored) != static_cast<std::uint32_t>(crc)) {
      return Damaged("a checksum in the file does not match its data");
    }
    // Bytes after the end chunk are not looked at.
    if (isEnd) return std::nullopt;
  }
}

}  // namespace

std::optional<QString> PngStructureDamage(QIODevice& device, PngExtent extent) {
  if (device.isSequential()) return std::nullopt;
  const qint64 start = device.pos();
  const std::optional<QString> damage = Check(device, extent);
  // Check can stop anywhere in the file, so the position is restored whatever it returned.
  device.seek(start);
  return damage;
}

}  // namespace keyfade
