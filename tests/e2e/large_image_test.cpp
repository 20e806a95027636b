// A 12000 x 8000 photo in the reference host: it opens, the filter attaches, and a pick
// followed by Cancel gives the host back its planes exactly.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QImage>
#include <QImageWriter>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

#include "filter/filter_start.h"
#include "hostlink/module1.h"
#include "platform/controls/picture_box.h"
#include "platform/controls/styled_button.h"
#include "platform/dbus/dbus_host_automation.h"
#include "platform/dbus/dbus_types.h"
#include "platform/failure.h"
#include "platform/report/unhandled_failure.h"
#include "tests/e2e/programs.h"

namespace keyfade {
namespace {

constexpr int kWidth = 12000;
constexpr int kHeight = 8000;

// Channel c of pixel (x, y): every channel varies, alpha included, so that a plane handed
// back in the wrong place or order shows.
inline std::uint8_t Sample(int x, int y, int c) {
  switch (c) {
    case 0:
      return std::uint8_t(x);
    case 1:
      return std::uint8_t(y * 3);
    case 2:
      return std::uint8_t((x >> 4) + (y >> 4));
    default:
      return std::uint8_t(255 - ((x ^ y) & 63));
  }
}

QImage Photo() {
  QImage image(kWidth, kHeight, QImage::Format_RGBA8888);
  for (int y = 0; y < kHeight; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 4; ++c) row[4 * x + c] = Sample(x, y, c);
  }
  return image;
}

// The host's plane `member` as a count of bytes that differ from the photo's channel `c`;
// -1 when it could not be had.
long long DifferingBytes(const QDBusConnection& bus, const QString& member, int c) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("Pimbrel.Pimbrel_Class"), QStringLiteral("/Pimbrel_Class"),
      QStringLiteral("Pimbrel.Pimbrel_Class"), member);
  const QDBusMessage reply = QDBusConnection(bus).call(call, QDBus::Block, 60000);
  if (reply.type() != QDBusMessage::ReplyMessage) return -1;
  const auto plane = qdbus_cast<PlaneHandle>(reply.arguments().value(0));
  if (plane.columns != std::uint32_t(kWidth) || plane.rows != std::uint32_t(kHeight)) return -1;
  const std::size_t size = std::size_t(kWidth) * kHeight;
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, plane.fd.fileDescriptor(), 0);
  if (map == MAP_FAILED) return -1;
  const auto* bytes = static_cast<const std::uint8_t*>(map);
  long long differing = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      differing += bytes[std::size_t(y) * kWidth + x] != Sample(x, y, c);
  munmap(map, size);
  return differing;
}

void Press(QWidget* widget, QEvent::Type type, QPointF at) {
  QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

TEST(LargeImage, OpensTakesTheFilterAndCancelRestoresItExactly) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString config = dir.filePath(QStringLiteral("config"));
  qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
  const QString path = dir.filePath(QStringLiteral("large.png"));
  {
    QImageWriter writer(path, "png");
    writer.setCompression(1);  // fast: the test is about size, not the file
    ASSERT_TRUE(writer.write(Photo())) << writer.errorString().toStdString();
  }

  std::vector<Failure> reported;
  SetUnhandledFailureRecorder([&](const Failure& f) { reported.push_back(f); });
  auto host = StartProgram(QStringLiteral("pimbrel-host"), {path},
                           {QStringLiteral("XDG_CONFIG_HOME=") + config});
  ASSERT_TRUE(WaitForHostName(true, 120000)) << "the host " << ProgramReport(*host);

  std::unique_ptr<DBusHostAutomation> link = DBusHostAutomation::Attach();
  const QDBusConnection connection = link->connection();
  StartedFilter started = StartFilter(std::move(link));
  for (const Failure& f : reported) ADD_FAILURE() << f.text().toStdString();
  ASSERT_NE(started.held, nullptr);
  EXPECT_EQ(module1().MaxX, kWidth - 1);
  EXPECT_EQ(module1().MaxY, kHeight - 1);

  // A pick on the preview keys the image: the host's alpha changes.
  auto* picture = started.panel->findChild<PictureBox*>(QStringLiteral("Picture1"));
  ASSERT_NE(picture, nullptr);
  Press(picture, QEvent::MouseButtonPress, {60, 50});
  Press(picture, QEvent::MouseButtonRelease, {60, 50});
  EXPECT_GT(DifferingBytes(connection, QStringLiteral("Pim_GetABuffer"), 3), 0);

  auto* cancel = started.panel->findChild<StyledButton*>(QStringLiteral("sk_button2"));
  ASSERT_NE(cancel, nullptr);
  Press(cancel, QEvent::MouseButtonPress, {30, 10});
  Press(cancel, QEvent::MouseButtonRelease, {30, 10});
  for (const Failure& f : reported) ADD_FAILURE() << f.text().toStdString();
  const char* members[] = {"Pim_GetRBuffer", "Pim_GetGBuffer", "Pim_GetBBuffer", "Pim_GetABuffer"};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(DifferingBytes(connection, QString::fromLatin1(members[c]), c), 0) << members[c];
  }

  SetUnhandledFailureRecorder({});
  host->terminate();
  WaitForExit(*host, 20000);
  started.exported.reset();
  started.panel.reset();
  ResetModule1();
}

}  // namespace
}  // namespace keyfade
