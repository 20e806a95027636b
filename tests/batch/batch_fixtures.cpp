/*
 * Runs programs under a time limit and makes the images, PNG bytes and expected alpha that tests
 * compare against. RunTool and RunShell only start their process; Finish feeds it, waits and
 * collects its output. The PNG helpers edit encoded bytes directly and share Crc32 and
 * PutBigEndian, so a changed chunk still carries a matching checksum unless a wrong one is asked
 * for.
 */
#include "tests/batch/batch_fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QProcess>

namespace keyfade::batch::testing {

namespace {

// Expects a process that has been started. When it does not start or end in time, the test is
// marked failed but goes on, with a run whose exitCode is still -1.
ToolRun Finish(QProcess& process, const QByteArray& input) {
  ToolRun run;
  if (!process.waitForStarted(10'000)) {
    ADD_FAILURE() << "the program did not start";
    return run;
  }
  if (!input.isEmpty()) process.write(input);
  // Ends the program's standard input even when nothing was written; a program that reads to the
  // end would otherwise wait until the time limit.
  process.closeWriteChannel();
  if (!process.waitForFinished(60'000)) {
    process.kill();
    process.waitForFinished(5'000);
    ADD_FAILURE() << "the program did not end within 60 s";
    return run;
  }
  run.outputBytes = process.readAllStandardOutput();
  run.standardOutput = QString::fromLocal8Bit(run.outputBytes);
  run.standardError = QString::fromLocal8Bit(process.readAllStandardError());
  // A crash has no exit code of its own, so exitCode stays -1.
  if (process.exitStatus() == QProcess::NormalExit) run.exitCode = process.exitCode();
  return run;
}

}  // namespace

ToolRun RunTool(const QStringList& arguments, const QByteArray& input) {
  QProcess process;
  process.start(QStringLiteral(KEYFADE_BATCH_PROGRAM), arguments);
  return Finish(process, input);
}

ToolRun RunShell(const QString& script, const QString& workingDirectory) {
  QProcess process;
  // The process environment is replaced as a whole, so it starts from the system's; otherwise the
  // script would lose PATH and the rest.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TOOL"), QStringLiteral(KEYFADE_BATCH_PROGRAM));
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(workingDirectory);
  process.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
  return Finish(process, QByteArray());
}

QImage SampleImage() {
  // This format is not premultiplied, so a pixel keeps its colour even under an alpha of 0.
  QImage image(8, 5, QImage::Format_RGBA8888);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Red and green stay below 256 without a remainder (at most 7 * 31 + 3 = 220 and 4 * 57 + 11
      // = 239), so red tells the column and green the row. The fixed pixels are set after the
      // loop, which would overwrite them.
      image.setPixelColor(
          x, y, QColor(x * 31 + 3, y * 57 + 11, (x * y * 41 + 7) % 256, (x * 37 + y * 11) % 256));
    }
  }
  image.setPixelColor(0, 0, QColor(30, 60, 90, 255));  // the key
  image.setPixelColor(1, 0, QColor(40, 60, 90, 128));  // 10 apart: 205, 230 with the curve
  image.setPixelColor(2, 0, QColor(52, 60, 90, 0));    // 22 apart: 14, 2 with the curve
  image.setPixelColor(3, 0, QColor(200, 10, 250, 0));  // colour under alpha 0
  return image;
}

// Only the colours go into the planes; the image's own alpha is not read.
QByteArray ExpectedAlpha(const QImage& image, const PassSettings& settings) {
  const auto columns = static_cast<std::uint32_t>(image.width());
  const auto rows = static_cast<std::uint32_t>(image.height());
  ChannelPlane r(columns, rows), g(columns, rows), b(columns, rows), a(columns, rows);
  for (std::uint32_t y = 0; y < rows; ++y) {
    for (std::uint32_t x = 0; x < columns; ++x) {
      const QColor colour = image.pixelColor(static_cast<int>(x), static_cast<int>(y));
      r.at(x, y) = static_cast<std::uint8_t>(colour.red());
      g.at(x, y) = static_cast<std::uint8_t>(colour.green());
      b.at(x, y) = static_cast<std::uint8_t>(colour.blue());
    }
  }
  BuildAlphaPlane(settings, r, g, b, a, image.width() - 1, image.height() - 1);
  return QByteArray(reinterpret_cast<const char*>(a.data()), static_cast<qsizetype>(a.size()));
}

QImage ReadBack(const QString& path) {
  return QImage(path).convertToFormat(QImage::Format_RGBA8888);
}

QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, format).write(image);
  return bytes;
}

namespace {

// The bitwise form of the CRC that PNG uses. 0 - (crc & 1) is all ones when the lowest bit is set
// and 0 otherwise, so the polynomial is applied only for a set bit.
quint32 Crc32(const char* data, qsizetype size) {
  quint32 crc = 0xffffffffu;
  for (qsizetype i = 0; i < size; ++i) {
    crc ^= static_cast<quint8>(data[i]);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Overwrites four bytes that must already be there, the highest first: 13 becomes 00 00 00 0d.
void PutBigEndian(QByteArray& bytes, qsizetype at, quint32 value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

}  // namespace

QByteArray PngClaimingSize(quint32 width, quint32 height) {
  QImage pixel(1, 1, QImage::Format_RGBA8888);
  pixel.fill(Qt::red);
  QByteArray png = Encoded(pixel, "png");
  // Signature (8), IHDR length (4), "IHDR" (4), width, height, 5 more bytes, then its CRC.
  PutBigEndian(png, 16, width);
  PutBigEndian(png, 20, height);
  // The CRC covers the type and the 13 header bytes, 17 from offset 12, and so ends where it is
  // stored, at 29. It has to follow both size changes.
  PutBigEndian(png, 29, Crc32(png.constData() + 12, 17));
  return png;
}

QByteArray WithChunk(const QByteArray& png, const char* type, const QByteArray& data, bool badCrc) {
  QByteArray chunk(8, '\0');
  PutBigEndian(chunk, 0, static_cast<quint32>(data.size()));
  chunk.replace(4, 4, QByteArray(type, 4));
  chunk += data;
  QByteArray crc(4, '\0');
  // The length field is left out of the CRC, hence the start at 4. Flipping one bit makes the bad
  // CRC certain to differ from the right one.
  PutBigEndian(crc, 0, Crc32(chunk.constData() + 4, chunk.size() - 4) ^ (badCrc ? 1u : 0u));
  chunk += crc;
  // Signature (8) and the header chunk (4 + 4 + 13 + 4).
  QByteArray result = png;
  result.insert(33, chunk);
  return result;
}

QByteArray PngWithDamagedData(const QByteArray& png) {
  QByteArray result = png;
  const qsizetype type = result.indexOf("IDAT");
  const qsizetype data = type + 4;
  // The length stands in the four bytes before the type. The casts to quint8 keep a byte from 0x80
  // up from being sign-extended where char is signed.
  const quint32 length = (quint32(quint8(result[type - 4])) << 24) |
                         (quint32(quint8(result[type - 3])) << 16) |
                         (quint32(quint8(result[type - 2])) << 8) | quint8(result[type - 1]);
  // After the two bytes of the zlib header: a last block of fixed codes whose first code
  // copies 3 bytes from 1 back, before there is any byte to copy.
  result.replace(data + 2, 3, QByteArray::fromHex("030200"));
  // Three bytes replaced three, so the length and the later chunks' places still hold. The CRC is
  // renewed after the damage, so that a reader fails on the compressed data and not on the
  // checksum.
  PutBigEndian(result, data + length, Crc32(result.constData() + type, length + 4));
  return result;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A failed ASSERT leaves only this function; the calling test runs on unless it checks for the
  // failure.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  // A file that cannot be opened gives the same empty bytes as an empty file.
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}

}  // namespace keyfade::batch::testing
