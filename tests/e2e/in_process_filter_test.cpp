// The filter's start-up run in this process against the reference host in its own process,
// so that the panel the host shows can be looked at directly.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "filter/filter_start.h"
#include "hostlink/module1.h"
#include "platform/bus_names.h"
#include "platform/dbus/bounded_call.h"
#include "platform/dbus/dbus_host_automation.h"
#include "platform/failure.h"
#include "platform/report/unhandled_failure.h"
#include "tests/e2e/programs.h"
#include "tests/platform/scripted_peer.h"

namespace keyfade {
namespace {

// A 7 x 5 image whose four channels all differ from pixel to pixel, alpha included.
QImage Fixture() {
  // The values stay within a byte: pixel (6, 4) gets 194, 134, 168 and 255 - 34 * 7 = 17. As x + 7
  // * y is the pixel's index, alpha falls by 7 at each pixel and never repeats.
  QImage image(7, 5, QImage::Format_RGBA8888);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      uchar* pixel = image.scanLine(y) + 4 * x;
      pixel[0] = static_cast<uchar>(10 + x * 30 + y);
      pixel[1] = static_cast<uchar>(200 - x * 9 - y * 3);
      pixel[2] = static_cast<uchar>(x * y * 7);
      pixel[3] = static_cast<uchar>(255 - (x + 7 * y) * 7);
    }
  }
  return image;
}

// Collects one channel row by row without any scan line padding, the layout the planes are
// compared in. It expects four bytes per pixel.
std::vector<std::uint8_t> Channel(const QImage& image, int channel) {
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x)
      bytes.push_back(image.constScanLine(y)[4 * x + channel]);
  }
  return bytes;
}

std::vector<std::uint8_t> BytesOf(const ChannelPlane& plane) {
  return std::vector<std::uint8_t>(plane.data(), plane.data() + plane.size());
}

TEST(InProcessFilter, AttachesAndTheHostShowsThePanelOverTheImageItHolds) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString config = dir.filePath(QStringLiteral("config"));
  qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());  // neither program reads a user's settings
  const QImage image = Fixture();
  const QString imagePath = dir.filePath(QStringLiteral("fixture.png"));
  // PNG is lossless and stores colour unpremultiplied, so the host can be expected to hold these
  // exact bytes.
  ASSERT_TRUE(image.save(imagePath));

  std::vector<Failure> reported;
  // Set before the filter starts, so that failures during start-up are collected. The lambda
  // refers to the local vector and must be removed before that goes out of scope.
  SetUnhandledFailureRecorder([&](const Failure& f) { reported.push_back(f); });

  auto host = StartProgram(QStringLiteral("pimbrel-host"), {imagePath},
                           {QStringLiteral("XDG_CONFIG_HOME=") + config});
  ASSERT_TRUE(WaitForHostName(true)) << "the host " << ProgramReport(*host);

  std::unique_ptr<DBusHostAutomation> link = DBusHostAutomation::Attach();
  // Copied out first, because the link is moved into StartFilter on the next line and is null
  // afterwards.
  const QDBusConnection connection = link->connection();
  StartedFilter started = StartFilter(std::move(link));
  PanelOperations* held = started.held;
  KeyfadePanel* panel = started.panel.get();

  // Reported ahead of the assertion on held, which would otherwise end the test without saying
  // why.
  for (const Failure& f : reported) ADD_FAILURE() << f.text().toStdString();
  ASSERT_NE(held, nullptr);
  // What the host holds must be this very panel object.
  EXPECT_EQ(held, static_cast<PanelOperations*>(panel));
  EXPECT_TRUE(panel->isLoaded());
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->windowTitle(), QStringLiteral("Color key to alpha"));
  EXPECT_EQ(panel->size(), QSize(453, 247));

  const Module1& m = module1();
  // These are the last indices, not sizes: 7 columns give 6 and 5 rows give 4.
  EXPECT_EQ(m.MaxX, 6);
  EXPECT_EQ(m.MaxY, 4);
  EXPECT_EQ(BytesOf(m.PlaneR), Channel(image, 0));
  EXPECT_EQ(BytesOf(m.PlaneG), Channel(image, 1));
  EXPECT_EQ(BytesOf(m.PlaneB), Channel(image, 2));
  EXPECT_EQ(BytesOf(m.PlaneA), Channel(image, 3));
  EXPECT_EQ(BytesOf(m.StartA), Channel(image, 3));

  // Only the host may call the panel: a stranger is refused and nothing runs.
  const QString strangerName = QStringLiteral("stranger");
  {
    // A second, separately named connection has its own unique name, so the bus presents it as
    // another caller although it lives in the same process.
    QDBusConnection stranger =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, strangerName);
    QDBusMessage call = QDBusMessage::createMethodCall(
        connection.baseService(), QString::fromLatin1(kPanelPath),
        QString::fromLatin1(kPanelInterface), QStringLiteral("DoChange"));
    const QDBusMessage reply = CallWithin(stranger, call, 10000);
    EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
  }
  // Done after the block, since the connection closes only when the last QDBusConnection object
  // referring to it is gone.
  QDBusConnection::disconnectFromBus(strangerName);

  // Removed before the host is ended, so its departure is not recorded.
  SetUnhandledFailureRecorder({});
  host->terminate();
  WaitForExit(*host, 10000);
  // The export goes before the panel, so that no bus call can reach a destroyed panel.
  started.exported.reset();
  started.panel.reset();
  // This state is shared by the whole process and would carry over into a later test.
  ResetModule1();
}

}  // namespace
}  // namespace keyfade
