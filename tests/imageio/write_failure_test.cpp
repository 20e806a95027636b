// A write that fails for want of room says so in the system's words, the same for every
// format, keeps ENOSPC for the front ends, and leaves the old file as it was. The full disk
// is a small tmpfs, which needs the right to mount (root in a container); elsewhere the
// test is skipped.
#include "imageio/write_failure.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cerrno>

#include "imageio/write_image.h"

namespace keyfade {
namespace {

// Noise does not deflate: every format needs more than the disk holds.
QImage Noise(int width, int height) {
  QImage image(width, height, QImage::Format_RGBA8888);
  QRandomGenerator random(11);
  random.fillRange(reinterpret_cast<quint32*>(image.bits()), image.sizeInBytes() / 4);
  return image;
}

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    const QByteArray where = QFile::encodeName(folder_.path());
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k") != 0)
      GTEST_SKIP() << "cannot mount a small tmpfs here (errno " << errno << ")";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(QFile::encodeName(folder_.path()).constData(), MNT_DETACH);
  }
  QString Path(const QString& name) const { return folder_.filePath(name); }

  QTemporaryDir folder_;
  bool mounted_ = false;
};

TEST_F(FullDisk, EveryFormatSaysTheDiskIsFullAndKeepsTheOldFile) {
  struct Case {
    const char* format;
    const char* name;
    QImage image;
  };
  const QImage rgba = Noise(400, 300);
  const Case cases[] = {
      {"png", "small.png", rgba},               // libpng, row by row
      {"png", "pieces.png", Noise(1024, 768)},  // deflated in pieces on threads
      {"webp", "x.webp", rgba},                 // libwebp, into memory, then the file
      {"tiff", "x.tif", rgba},                  // libtiff, strip by strip
      {"jpg", "x.jpg", rgba.convertToFormat(QImage::Format_RGB888)},  // Qt's writer
      {"bmp", "x.bmp", rgba.convertToFormat(QImage::Format_RGB888)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = Path(QString::fromLatin1(c.name));
    {
      QFile old(path);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      ASSERT_EQ(old.write("old contents"), 12);
    }
    WriteSettings how;
    how.format = c.format;
    how.threads = 4;
    try {
      WriteImageAtomically(c.image, path, how);
      ADD_FAILURE() << "written, though the disk holds 64 KB";
    } catch (const WriteFailure& failure) {
      EXPECT_EQ(failure.systemError(), ENOSPC);
      EXPECT_EQ(failure.number(), failure::kFileAccess);
      EXPECT_EQ(failure.description(),
                QStringLiteral("%1: cannot be written: No space left on device").arg(path))
          << failure.description().toStdString();
    }
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old contents"));
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files).size(), 1);  // no temporary left
    old.remove();
  }
  // With room, the same writer writes.
  WriteSettings how;
  WriteImageAtomically(Noise(8, 8), Path(QStringLiteral("fits.png")), how);
  EXPECT_FALSE(QImage(Path(QStringLiteral("fits.png"))).isNull());
}

TEST(WriteFailure, NamesTheSystemErrorBehindQtsSentence) {
  EXPECT_EQ(SystemErrorNamed(SystemErrorText(ENOSPC)), ENOSPC);
  EXPECT_EQ(SystemErrorNamed(SystemErrorText(EACCES)), EACCES);
  EXPECT_EQ(SystemErrorNamed(QStringLiteral("the PNG encoder failed")), 0);
  EXPECT_EQ(SystemErrorNamed(QString()), 0);
  // A file that cannot be created keeps its number too.
  try {
    WriteImageAtomically(Noise(2, 2), QStringLiteral("/nonexistent-folder/x.png"), {});
    ADD_FAILURE() << "written into a folder that does not exist";
  } catch (const WriteFailure& failure) {
    EXPECT_EQ(failure.systemError(), ENOENT) << failure.description().toStdString();
  }
}

}  // namespace
}  // namespace keyfade
