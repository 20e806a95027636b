// The panel opened with the host's look and wallpaper, checked on its pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include "platform/controls/combo_box.h"
#include "platform/controls/image_box.h"
#include "platform/controls/label.h"
#include "platform/controls/styled_slider.h"
#include "tests/panel/panel_fixture.h"

namespace keyfade {
namespace {

constexpr int kBackdrop = 0x102030;     // Special_Backdrop_Color
constexpr int kTextboxFill = 0x405060;  // Textbox_Fill_Color
constexpr int kScrollFill = 0x708090;   // Scroll_Fill_Color

QColor Packed(int packed) {
  return QColor(packed & 0xff, (packed >> 8) & 0xff, (packed >> 16) & 0xff);
}

class PanelLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(fixture_.settingsDirectory() + QStringLiteral("/pimbrel"));
    QFile store(fixture_.settingsDirectory() + QStringLiteral("/pimbrel/pimbrel.conf"));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.write(QStringLiteral("[Startup]\nSpecial_Backdrop_Color=%1\nTextbox_Fill_Color=%2\n"
                               "Scroll_Fill_Color=%3\n")
                    .arg(kBackdrop)
                    .arg(kTextboxFill)
                    .arg(kScrollFill)
                    .toUtf8());
  }

  QString WriteFile(const char* name, const QByteArray& bytes) {
    const QString path = fixture_.settingsDirectory() + u'/' + QString::fromLatin1(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  void Open(const QString& wallpaper) {
    fixture_.Start(GradientImage(3, 2), false);
    fixture_.host().SetText(QStringLiteral("Pim_WallpaperFilename"), wallpaper);
    fixture_.panel().Show();
  }

  PanelFixture fixture_;
};

TEST_F(PanelLookTest, TheWallpaperShowsWhereNoControlCoversIt) {
  QImage tile(8, 8, QImage::Format_RGB32);
  tile.fill(QColor(250, 10, 10));
  const QString path = fixture_.settingsDirectory() + QStringLiteral("/wall.png");
  ASSERT_TRUE(tile.save(path, "PNG"));
  Open(path);

  const QImage shown = fixture_.panel().grab().toImage();
  ASSERT_EQ(shown.size(), QSize(453, 247));
  // Between the preview and the key controls; and behind a transparent label.
  EXPECT_EQ(shown.pixelColor(280, 150), QColor(250, 10, 10));
  EXPECT_EQ(shown.pixelColor(430, 125), QColor(250, 10, 10));
  // The look on the controls over it: the text field of the key-type box, and the end of
  // the tolerance track beyond the bar (the value 128 fills about half of it).
  EXPECT_EQ(shown.pixelColor(330, 50), Packed(kTextboxFill));
  EXPECT_EQ(shown.pixelColor(410, 77), Packed(kScrollFill));
  EXPECT_TRUE(fixture_.reported().empty());
}

TEST_F(PanelLookTest, AWallpaperThatCannotBeLoadedLeavesTheRestOfTheOpening) {
  QByteArray corrupt("\x89PNG\r\n\x1a\n", 8);
  corrupt += QByteArray(64, 'x');
  const QString cases[] = {
      fixture_.settingsDirectory() + QStringLiteral("/missing.png"),
      WriteFile("empty.png", {}),
      WriteFile("corrupt.png", corrupt),
  };
  for (const QString& wallpaper : cases) {
    SCOPED_TRACE(wallpaper.toStdString());
    Open(wallpaper);
    EXPECT_TRUE(fixture_.reported().empty());
    EXPECT_TRUE(fixture_.panel().isVisible());
    EXPECT_TRUE(fixture_.control<ImageBox>("Image1")->picture().isNull());
    EXPECT_EQ(fixture_.control<ComboBox>("Combo1")->backColor(), kTextboxFill);   // step 2
    EXPECT_EQ(qAlpha(fixture_.Preview().pixel(0, 0)), 255);                       // step 3
    EXPECT_EQ(fixture_.control<Label>("Label6")->text(), QStringLiteral("128"));  // step 4
    // Nothing is tiled: the window shows its back colour.
    EXPECT_EQ(fixture_.panel().grab().toImage().pixelColor(280, 150), Packed(kBackdrop));
  }
}

}  // namespace
}  // namespace keyfade
