/*
 * Cuts the image's rows into pieces, compresses them on several threads and writes the finished
 * PNG from the calling thread. Workers draw piece numbers from a shared counter and each fills
 * only the Piece it drew, so a lock is needed just for the progress callback. Once all workers are
 * joined, the pieces' checksums are combined in order and each piece becomes one IDAT chunk. The
 * sink therefore receives nothing until every piece has succeeded.
 */
#include "imageio/png_pieces.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/failure.h"

namespace keyfade {
namespace {

// Pixel bytes only, without the padding QImage may put at the end of a scan line.
std::size_t RowBytes(const QImage& image) {
  return std::size_t(image.width()) * (image.format() == QImage::Format_Grayscale8 ? 1 : 4);
}

int RowsPerPiece(const QImage& image) {
  const std::size_t rowBytes = RowBytes(image) + 1;  // the filter byte
  // Rounds up, so a full piece never falls below kPngPieceBytes. An RGBA image 1000 pixels wide
  // has 4001 bytes a row, and 4194304 / 4001 gives 1049 rows.
  return static_cast<int>(std::max<std::size_t>(1, (kPngPieceBytes + rowBytes - 1) / rowBytes));
}

// The last piece takes what is left: 2500 rows at 1049 a piece make 3 pieces, the last of 402
// rows.
int PieceCount(const QImage& image) {
  const int rows = RowsPerPiece(image);
  return (image.height() + rows - 1) / rows;
}

// Picks whichever of left, above and upper left is nearest to a + b - c. With a = 10, b = 20, c =
// 12 the estimate is 18, so b wins. Ties go to a, then b; a decoder repeats this choice, so the
// order must not change.
std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// One row filtered the way libpng chooses by default: each of the five filters is tried
// and the one whose bytes, read as signed, sum smallest in magnitude is kept. `out` has a
// filter byte and then the row's bytes; `previous` is null for the first row.
void FilterRow(const std::uint8_t* row, const std::uint8_t* previous, std::size_t size,
               std::size_t bpp, std::array<std::vector<std::uint8_t>, 5>& trial,
               std::uint8_t* out) {
  static const std::vector<std::uint8_t> none;
  std::uint64_t best = UINT64_MAX;
  int chosen = 0;
  for (int filter = 0; filter < 5; ++filter) {
    std::uint8_t* t = trial[filter].data();
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) {
      // Neighbours outside the image count as 0. Stepping back by bpp compares a sample with the
      // same channel of the pixel before.
      const int a = i >= bpp ? row[i - bpp] : 0;
      const int b = previous != nullptr ? previous[i] : 0;
      const int c = i >= bpp && previous != nullptr ? previous[i - bpp] : 0;
      int predicted = 0;
      switch (filter) {
        case 1:
          predicted = a;
          break;
        case 2:
          predicted = b;
          break;
        case 3:
          // The sum is an int and does not wrap at 256: 200 and 100 average to 150.
          predicted = (a + b) / 2;
          break;
        case 4:
          predicted = Paeth(a, b, c);
          break;
        default:
          break;
      }
      // The difference wraps modulo 256, which decoding undoes. A byte of 5 predicted as 10 is
      // stored as 251, read as -5, and adds 5 to the sum.
      t[i] = static_cast<std::uint8_t>(row[i] - predicted);
      sum += static_cast<std::uint64_t>(std::abs(static_cast<int>(static_cast<std::int8_t>(t[i]))));
    }
    // On a tie the lower filter number stays, so the output is repeatable.
    if (sum < best) {
      best = sum;
      chosen = filter;
    }
  }
  out[0] = static_cast<std::uint8_t>(chosen);
  std::memcpy(out + 1, trial[chosen].data(), size);
}

// The result of one piece: written by a single worker and read by the calling thread after the
// join.
struct Piece {
  std::vector<std::uint8_t> deflated;
  uLong adler = 1;  // of the raw (filtered) bytes
  uLong rawBytes = 0;
  bool failed = false;
};

// Filters and deflates rows first..last-1 as one piece of the zlib stream.
void EncodePiece(const QImage& image, int level, int first, int last, bool final, Piece& piece,
                 const std::function<void(int)>& rowsDone, std::mutex& progressLock) {
  const std::size_t size = RowBytes(image);
  const std::size_t bpp = image.format() == QImage::Format_Grayscale8 ? 1 : 4;
  std::vector<std::uint8_t> filtered((size + 1) * std::size_t(last - first));
  std::array<std::vector<std::uint8_t>, 5> trial;
  for (auto& t : trial) t.resize(size);
  for (int y = first; y < last; ++y) {
    std::uint8_t* out = filtered.data() + (size + 1) * std::size_t(y - first);
    if (level == 0) {
      out[0] = 0;
      std::memcpy(out + 1, image.constScanLine(y), size);
    } else {
      // The row above is read from the image even when it belongs to the previous piece. Filters
      // work on original pixels, so no piece waits for another, yet the rows decode as one
      // continuous image.
      FilterRow(image.constScanLine(y), y > 0 ? image.constScanLine(y - 1) : nullptr, size, bpp,
                trial, out);
    }
  }
  // Includes the filter bytes, as the checksum does; adler32_combine needs exactly this length.
  piece.rawBytes = static_cast<uLong>(filtered.size());
  piece.adler =
      adler32(adler32(0L, Z_NULL, 0), filtered.data(), static_cast<uInt>(filtered.size()));

  z_stream stream{};
  // A raw stream: the zlib header and checksum are written once for the whole image. The
  // filtered strategy is libpng's own for filtered rows; on photos it is some 9 % smaller
  // than the default one.
  if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) {
    piece.failed = true;
    return;
  }
  // deflateBound reckons with a finishing call; the extra bytes leave room for the empty block
  // that a sync flush appends.
  piece.deflated.resize(deflateBound(&stream, static_cast<uLong>(filtered.size())) + 16);
  stream.next_in = filtered.data();
  stream.avail_in = static_cast<uInt>(filtered.size());
  stream.next_out = piece.deflated.data();
  stream.avail_out = static_cast<uInt>(piece.deflated.size());
  // A sync flush ends the piece on a byte boundary without a final block, so that the
  // next piece's blocks can follow it.
  const int result = deflate(&stream, final ? Z_FINISH : Z_SYNC_FLUSH);
  // Finishing succeeds only with Z_STREAM_END. A sync flush returns Z_OK, so leftover input must
  // be checked as well.
  piece.failed = final ? result != Z_STREAM_END : (result != Z_OK || stream.avail_in != 0);
  piece.deflated.resize(stream.total_out);
  deflateEnd(&stream);
  if (rowsDone) {
    // Workers report from their own threads, but one at a time. Pieces may finish out of order, so
    // the callback gets a row count and no position.
    const std::lock_guard<std::mutex> guard(progressLock);
    rowsDone(last - first);
  }
}

void PutBigEndian(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

// Frames data as PNG chunks. A refused write throws Failure with the sink's reason, so callers
// check no result.
class ChunkWriter {
 public:
  explicit ChunkWriter(ByteSink& sink) : sink_(sink) {}

  void Raw(const std::uint8_t* bytes, std::size_t size) {
    if (!sink_.Write(bytes, size)) Fail();
  }

  // A chunk whose data is `parts`, one after another.
  void Chunk(const char type[4],
             std::initializer_list<std::pair<const std::uint8_t*, std::size_t>> parts) {
    // The length stands in front of the data, so it is summed before anything is written. It
    // leaves out the type and the CRC.
    std::size_t length = 0;
    for (const auto& part : parts) length += part.second;
    std::uint8_t header[8];
    PutBigEndian(header, static_cast<std::uint32_t>(length));
    std::memcpy(header + 4, type, 4);
    uLong crc = crc32(0L, Z_NULL, 0);
    // The CRC covers the type and the data but not the length.
    crc = crc32(crc, header + 4, 4);
    Raw(header, 8);
    for (const auto& part : parts) {
      crc = crc32_z(crc, part.first, part.second);
      Raw(part.first, part.second);
    }
    std::uint8_t trailer[4];
    PutBigEndian(trailer, static_cast<std::uint32_t>(crc));
    Raw(trailer, 4);
  }

 private:
  [[noreturn]] void Fail() { throw Failure(failure::kFileAccess, sink_.error()); }
  ByteSink& sink_;
};

// zlib's two header bytes: deflate with a 32 KB window, and the level's class.
std::array<std::uint8_t, 2> ZlibHeader(int level) {
  const int levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  const int cmf = 0x78;
  int flg = levelClass << 6;
  // Makes the two bytes, read as one big-endian number, a multiple of 31, as zlib requires. At
  // level 6, 30720 + 128 leaves 3, so 28 is added and the header is 78 9C.
  flg += 31 - (cmf * 256 + flg) % 31;
  return {static_cast<std::uint8_t>(cmf), static_cast<std::uint8_t>(flg)};
}

}  // namespace

bool EncodesInPieces(const QImage& image) { return PieceCount(image) >= 4; }

void EncodePngInPieces(const QImage& image, int level, int threads, ByteSink& sink,
                       const std::function<void(int rows)>& rowsDone) {
  const int rowsPerPiece = RowsPerPiece(image);
  const int count = PieceCount(image);
  // Sized in full before a thread starts, so the workers' references stay valid.
  std::vector<Piece> pieces(static_cast<std::size_t>(count));
  std::atomic<int> next{0};
  std::atomic<bool> outOfMemory{false};
  std::mutex progressLock;
  const auto work = [&] {
    // The atomic increment hands each index to one worker, and quick workers simply take more
    // pieces.
    for (int index = next++; index < count; index = next++) {
      const int first = index * rowsPerPiece;
      const int last = std::min(image.height(), first + rowsPerPiece);
      try {
        EncodePiece(image, level, first, last, index == count - 1,
                    pieces[static_cast<std::size_t>(index)], rowsDone, progressLock);
      } catch (const std::bad_alloc&) {
        // An exception leaving a thread's function would end the process, so it is noted here and
        // thrown again after the join.
        outOfMemory = true;
      }
    }
  };
  std::vector<std::thread> workers;
  // Starts at 1 because the calling thread works too: 8 threads and 5 pieces start 4 workers.
  for (int i = 1; i < std::min(std::max(threads, 1), count); ++i) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
  if (outOfMemory) throw std::bad_alloc();
  for (const Piece& piece : pieces) {
    if (piece.failed) throw Failure(failure::kFileAccess, QStringLiteral("the PNG encoder failed"));
  }

  uLong adler = pieces[0].adler;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    // The order matters: the second checksum and its length must be those of the piece that
    // follows.
    adler = adler32_combine(adler, pieces[i].adler, static_cast<z_off_t>(pieces[i].rawBytes));
  }

  ChunkWriter out(sink);
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  out.Raw(kSignature, sizeof kSignature);
  std::uint8_t header[13];
  PutBigEndian(header, static_cast<std::uint32_t>(image.width()));
  PutBigEndian(header + 4, static_cast<std::uint32_t>(image.height()));
  header[8] = 8;                                                    // bits a sample
  header[9] = image.format() == QImage::Format_Grayscale8 ? 0 : 6;  // grey, or RGBA
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, no interlace
  out.Chunk("IHDR", {{header, sizeof header}});
  const std::array<std::uint8_t, 2> zlibHeader = ZlibHeader(level);
  std::uint8_t trailer[4];
  PutBigEndian(trailer, static_cast<std::uint32_t>(adler));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const bool first = i == 0, last = i + 1 == pieces.size();
    // Unused parts get size 0 and add nothing to length or CRC. The header precedes only the first
    // piece and the checksum follows only the last.
    out.Chunk("IDAT", {{zlibHeader.data(), first ? zlibHeader.size() : 0},
                       {pieces[i].deflated.data(), pieces[i].deflated.size()},
                       {trailer, last ? sizeof trailer : 0}});
    // Swapping with an empty vector releases the storage, which clear() would keep.
    std::vector<std::uint8_t>().swap(pieces[i].deflated);  // written: its memory goes back
  }
  out.Chunk("IEND", {});
}

}  // namespace keyfade
