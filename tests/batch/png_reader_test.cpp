// PNG files read through our own libpng reader give the bytes Qt's reader gives, for every
// kind of PNG, and libpng never prints a line of its own.

#include "imageio/png_reader.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <QBuffer>
#include <QImageReader>
#include <QLoggingCategory>
#include <QTemporaryFile>
#include <cstdio>
#include <functional>
#include <vector>

#include "imageio/user_image_reader.h"

namespace keyfade {
namespace {

// A sample for channel `c` of pixel (x, y), within the file's bit depth.
using Samples = std::function<unsigned(int x, int y, int c)>;

struct PngKind {
  int colourType;
  int depth;
  bool transparency = false;  // a tRNS chunk
  bool interlaced = false;
  bool extras = false;  // sBIT, gAMA, iCCP, eXIf, tEXt and zTXt chunks
};

int Channels(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;
  }
}

void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
}

QByteArray Chunk(const char* type, const QByteArray& data) {
  QByteArray chunk;
  const auto length = static_cast<std::uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) chunk.append(static_cast<char>(length >> shift));
  chunk.append(type, 4).append(data);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4), 4 + length);
  for (int shift = 24; shift >= 0; shift -= 8) chunk.append(static_cast<char>(crc >> shift));
  return chunk;
}

// Gives the chunk at `type`'s first place a fresh checksum, after its data was changed.
void Reseal(QByteArray& png, const char* type) {
  const qsizetype at = png.indexOf(type) - 4;
  const QByteArray head = png.mid(at, 4);
  const std::uint32_t length = (std::uint32_t(uchar(head[0])) << 24) |
                               (std::uint32_t(uchar(head[1])) << 16) |
                               (std::uint32_t(uchar(head[2])) << 8) | uchar(head[3]);
  png.replace(at, 12 + length, Chunk(type, png.mid(at + 8, length)));
}

QByteArray ExtraChunks(const PngKind& kind) {
  const int channels = kind.colourType == PNG_COLOR_TYPE_PALETTE ? 3 : Channels(kind.colourType);
  const int significant = std::max(1, std::min(kind.depth, 8) - 1);
  QByteArray chunks = Chunk("sBIT", QByteArray(channels, static_cast<char>(significant)));
  chunks += Chunk("gAMA", QByteArray::fromHex("0000b18f"));
  // Not a real profile: libpng passes over it with a warning.
  chunks += Chunk("iCCP", QByteArray("x\0\0", 3) + qCompress("no profile").mid(4));
  // Exif, big-endian, one entry: orientation 6 (turned a quarter).
  chunks +=
      Chunk("eXIf", QByteArray::fromHex("4d4d002a00000008000101120003000000010006000000000000"));
  chunks += Chunk("tEXt", QByteArray("Comment\0a note", 14));
  chunks += Chunk("zTXt", QByteArray("Title\0\0", 7) + qCompress("compressed").mid(4));
  return chunks;
}

QByteArray MakePng(const PngKind& kind, int width, int height, const Samples& samples) {
  QByteArray out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return QByteArray();
  }
  png_set_write_fn(png, &out, &Append, nullptr);
  png_set_check_for_invalid_index(png, 0);  // indices past the table are written on purpose
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               kind.depth, kind.colourType,
               kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const int maximum = (1 << kind.depth) - 1;
  std::vector<png_color> palette;
  if (kind.colourType == PNG_COLOR_TYPE_PALETTE) {
    // One entry short of what the depth can name (200 at 8 bits), so that some pixels name a
    // colour past the table.
    const int entries = kind.depth == 8 ? 200 : std::max(1, maximum);
    for (int i = 0; i < entries; ++i) {
      palette.push_back(png_color{static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i),
                                  static_cast<png_byte>(i * 11)});
    }
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  if (kind.transparency) {
    png_byte alphas[3] = {0, 128, 77};
    png_color_16 colour{};
    colour.gray = static_cast<png_uint_16>(1 % (maximum + 1));
    colour.red = static_cast<png_uint_16>(samples(0, 0, 0) & static_cast<unsigned>(maximum));
    colour.green = static_cast<png_uint_16>(samples(0, 0, 1) & static_cast<unsigned>(maximum));
    colour.blue = static_cast<png_uint_16>(samples(0, 0, 2) & static_cast<unsigned>(maximum));
    const int count = kind.colourType == PNG_COLOR_TYPE_PALETTE
                          ? std::min<int>(3, static_cast<int>(palette.size()))
                          : 0;
    png_set_tRNS(png, info, alphas, count, &colour);
  }
  png_write_info(png, info);
  const int channels = Channels(kind.colourType);
  const int rowBytes = (width * channels * kind.depth + 7) / 8;
  std::vector<std::vector<png_byte>> rows(
      static_cast<std::size_t>(height), std::vector<png_byte>(static_cast<std::size_t>(rowBytes)));
  std::vector<png_bytep> pointers;
  for (int y = 0; y < height; ++y) {
    auto& row = rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        const unsigned value = samples(x, y, c) & static_cast<unsigned>(maximum);
        const int bit = (x * channels + c) * kind.depth;
        if (kind.depth == 16) {
          row[static_cast<std::size_t>(bit / 8)] = static_cast<png_byte>(value >> 8);
          row[static_cast<std::size_t>(bit / 8 + 1)] = static_cast<png_byte>(value);
        } else {
          row[static_cast<std::size_t>(bit / 8)] |=
              static_cast<png_byte>(value << (8 - kind.depth - bit % 8));
        }
      }
    }
    pointers.push_back(row.data());
  }
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (kind.extras) out.insert(33, ExtraChunks(kind));  // right after the header chunk
  return out;
}

unsigned Noise(int x, int y, int c) {
  unsigned v = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u ^
               static_cast<unsigned>(c) * 83492791u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return v ^ (v >> 15);
}

// Qt's own reading of the same bytes, as the reader worked before it read PNG itself.
QImage ReadWithQt(const QByteArray& bytes, bool* above8Bits) {
  QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.info=false"));
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  QImage image = reader.read();
  *above8Bits = image.depth() > 32 || image.format() == QImage::Format_Grayscale16;
  image.convertTo(QImage::Format_RGBA8888);
  return image;
}

UserImage ReadOurs(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return ReadUserImage(buffer);
}

void ExpectSamePixels(const QImage& ours, const QImage& qt) {
  ASSERT_FALSE(qt.isNull());
  ASSERT_EQ(ours.size(), qt.size());
  ASSERT_EQ(ours.format(), QImage::Format_RGBA8888);
  int differing = 0;
  for (int y = 0; y < qt.height(); ++y) {
    if (std::memcmp(ours.constScanLine(y), qt.constScanLine(y),
                    static_cast<std::size_t>(qt.width()) * 4) != 0) {
      ++differing;
    }
  }
  EXPECT_EQ(differing, 0) << "rows that differ from Qt's";
}

std::vector<PngKind> EveryKind() {
  const struct {
    int colourType;
    std::vector<int> depths;
    bool transparency;
  } types[] = {
      {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}, true}, {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}, true},
      {PNG_COLOR_TYPE_RGB, {8, 16}, true},           {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}, false},
      {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}, false},
  };
  std::vector<PngKind> kinds;
  for (const auto& type : types) {
    for (const int depth : type.depths) {
      for (const bool transparency : {false, true}) {
        if (transparency && !type.transparency) continue;
        for (const bool interlaced : {false, true}) {
          for (const bool extras : {false, true}) {
            kinds.push_back(PngKind{type.colourType, depth, transparency, interlaced, extras});
          }
        }
      }
    }
  }
  return kinds;
}

// Qt's reader reads 16-bit RGB with a tRNS colour as 6-byte pixels into an 8-byte format.
bool QtScramblesIt(const PngKind& kind) {
  return kind.colourType == PNG_COLOR_TYPE_RGB && kind.depth == 16 && kind.transparency;
}

// A 16-bit RGB file's pixels rounded to 8 bits, transparent where they are the tRNS colour,
// which is pixel (0, 0)'s.
QImage Expected16BitRgb(const PngKind& kind, int width, int height, const Samples& samples) {
  QImage image(width, height, QImage::Format_RGBA8888);
  for (int y = 0; y < height; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      bool keyed = kind.transparency;
      for (int c = 0; c < 3; ++c) {
        const unsigned value = samples(x, y, c) & 0xffffu;
        keyed = keyed && value == (samples(0, 0, c) & 0xffffu);
        row[x * 4 + c] = static_cast<uchar>((value * 255 + 32767) / 65535);
      }
      row[x * 4 + 3] = keyed ? 0 : 255;
    }
  }
  return image;
}

TEST(PngReaderTest, EveryKindOfPngGivesQtsBytes) {
  for (const PngKind& kind : EveryKind()) {
    SCOPED_TRACE(testing::Message()
                 << "colour type " << kind.colourType << ", " << kind.depth << " bits"
                 << (kind.transparency ? ", tRNS" : "") << (kind.interlaced ? ", interlaced" : "")
                 << (kind.extras ? ", extra chunks" : ""));
    const QByteArray bytes = MakePng(kind, 13, 7, Noise);
    ASSERT_FALSE(bytes.isEmpty());
    bool above8Bits = false;
    const QImage qt = ReadWithQt(bytes, &above8Bits);
    const UserImage ours = ReadOurs(bytes);
    ASSERT_EQ(ours.failure, ImageReadFailure::None) << ours.error.toStdString();
    if (QtScramblesIt(kind)) {
      const QImage expected = Expected16BitRgb(kind, 13, 7, Noise);
      ExpectSamePixels(ours.rgba, expected);
      EXPECT_NE(qt, expected) << "Qt reads it rightly now: compare with Qt again";
      continue;
    }
    ExpectSamePixels(ours.rgba, qt);
    EXPECT_EQ(ours.precisionReduced, above8Bits);
    EXPECT_EQ(ours.precisionReduced, kind.depth == 16);
  }
}

// Every 16-bit value in every channel, opaque and with alpha: rounded to 8 bits as Qt does,
// and for opaque pixels to the nearest 8-bit value.
TEST(PngReaderTest, SixteenBitsRoundAsQtDoesForEveryValue) {
  const Samples every = [](int x, int y, int c) {
    const unsigned i = static_cast<unsigned>(y * 256 + x);
    const unsigned multipliers[4] = {1, 40503, 65535, 9973};  // each a permutation of 0..65535
    return (i * multipliers[c]) & 0xffffu;
  };
  for (const int colourType : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA,
                               PNG_COLOR_TYPE_GRAY_ALPHA}) {
    SCOPED_TRACE(colourType);
    const QByteArray bytes = MakePng(PngKind{colourType, 16}, 256, 256, every);
    bool above8Bits = false;
    const QImage qt = ReadWithQt(bytes, &above8Bits);
    const UserImage ours = ReadOurs(bytes);
    ASSERT_EQ(ours.failure, ImageReadFailure::None) << ours.error.toStdString();
    ExpectSamePixels(ours.rgba, qt);
    if ((colourType & PNG_COLOR_MASK_ALPHA) != 0) continue;
    int wrong = 0;
    for (int y = 0; y < 256; ++y) {
      const uchar* row = ours.rgba.constScanLine(y);
      for (int x = 0; x < 256; ++x) {
        const unsigned value = every(x, y, 0);
        if (row[x * 4] != (value * 255 + 32767) / 65535) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "values not rounded to the nearest";
  }
}

// What the reader wrote to standard error while `read` ran.
QByteArray StandardErrorOf(const std::function<void()>& read) {
  QTemporaryFile capture;
  EXPECT_TRUE(capture.open());
  std::fflush(stderr);
  const int saved = ::dup(2);
  ::dup2(capture.handle(), 2);
  read();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  capture.seek(0);
  return capture.readAll();
}

QByteArray SoundPng() {
  return MakePng(PngKind{PNG_COLOR_TYPE_RGB, 8}, 64, 64, [](int x, int y, int c) {
    return static_cast<unsigned>((x * 4 + y * (c + 1)) & 0xff);
  });
}

// Damage that libpng meets only while decoding (the chunks and their checksums are sound)
// or passes over with a warning: our words in the result, nothing on standard error.
TEST(PngReaderTest, LibpngsWordsBecomeOursAndNothingIsPrinted) {
  QByteArray tooFarBack = SoundPng();
  {
    // Right after the zlib header, a fixed-code block whose first code is a match of
    // length 3 at distance 1, before any byte it could copy.
    const qsizetype data = tooFarBack.indexOf("IDAT") + 4;
    tooFarBack[data + 2] = static_cast<char>(0x03);
    tooFarBack[data + 3] = static_cast<char>(0x02);
    tooFarBack[data + 4] = static_cast<char>(0x00);
    Reseal(tooFarBack, "IDAT");
  }
  QByteArray badAncillary = SoundPng();
  badAncillary.insert(33, Chunk("tEXt", QByteArray("Comment\0x", 9)));
  badAncillary[33 + 8 + 8] = 'y';  // the text changed after its checksum was taken
  const QByteArray badProfile =
      MakePng(PngKind{PNG_COLOR_TYPE_RGB, 8, false, false, true}, 4, 4, Noise);

  const struct {
    const char* name;
    QByteArray bytes;
    ImageReadFailure failure;
    const char* mentions;  // in the error, or in a note
  } cases[] = {
      {"distance too far back", tooFarBack, ImageReadFailure::Damaged,
       "holds damaged image data: IDAT: invalid distance too far back"},
      {"damaged text chunk", badAncillary, ImageReadFailure::None, "CRC error"},
      {"invalid colour profile", badProfile, ImageReadFailure::None, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(c.bytes);
    file.close();
    UserImage fromPath;
    UserImage fromDevice;
    std::optional<UserImageHeader> header;
    const QByteArray printed = StandardErrorOf([&] {
      fromPath = ReadUserImage(file.fileName());
      fromDevice = ReadOurs(c.bytes);
      header = ReadUserImageHeader(file.fileName());
    });
    EXPECT_EQ(printed, QByteArray());
    for (const UserImage* read : {&fromPath, &fromDevice}) {
      EXPECT_EQ(read->failure, c.failure);
      const QString said = read->error + read->notes.join(u' ');
      if (c.mentions != nullptr) {
        EXPECT_TRUE(said.contains(QLatin1String(c.mentions))) << said.toStdString();
      } else {
        EXPECT_TRUE(said.isEmpty()) << said.toStdString();  // harmless: dropped
      }
    }
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->size,
              c.failure == ImageReadFailure::None ? fromPath.rgba.size() : QSize(64, 64));
  }
}

// The budget is held from the header, before any pixel memory is taken.
TEST(PngReaderTest, AnImageOverTheBudgetIsRefusedFromItsHeader) {
  const QByteArray bytes = MakePng(PngKind{PNG_COLOR_TYPE_RGB, 16}, 64, 64, Noise);
  const std::uint64_t before = UserImageBudget();
  SetUserImageBudget(64 * 64 * 12 - 1);
  const UserImage read = ReadOurs(bytes);
  SetUserImageBudget(before);
  EXPECT_EQ(read.failure, ImageReadFailure::TooLarge);
  EXPECT_TRUE(read.error.contains(QLatin1String("at 64 x 64 pixels"))) << read.error.toStdString();
}

}  // namespace
}  // namespace keyfade
