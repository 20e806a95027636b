// A stranger on the bus calls every panel operation and every host member, with good and
// bad arguments: the panel refuses them all and the host's image is unchanged by the
// malformed ones.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QImage>

#include "platform/bus_names.h"
#include "platform/dbus/dbus_types.h"
#include "platform/memfd_plane.h"
#include "tests/robustness/bad_planes.h"
#include "tests/robustness/filter_run.h"
#include "tests/robustness/host_planes.h"

namespace keyfade::test {
namespace {

// The host uses one string as both service and interface name, so the host calls below pass
// kHostName twice.
const QString kHostName = QString::fromLatin1(kHostServiceName);
const QString kHostPath = QString::fromLatin1(kHostObjectPath);
const QString kPanelPath = QString::fromLatin1(keyfade::kPanelPath);
const QString kPanelInterface = QString::fromLatin1(keyfade::kPanelInterface);
const QString kAccessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");

// Blocks until an answer or the timeout arrives. QtDBus reports a timeout as an ErrorMessage too,
// so only errorName() separates a refusal from silence.
QDBusMessage Call(const QString& service, const QString& path, const QString& interface,
                  const QString& member, const QVariantList& arguments = {}) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, member);
  call.setArguments(arguments);
  return QDBusConnection::sessionBus().call(call, QDBus::Block, 10 * kCallTimeoutMs + 2000);
}

// Wrapped in a QVariant so that it fits an argument list; QtDBus can marshal it only once
// ObjectRef has been registered.
QVariant Ref(const QString& name, const QString& path) {
  return QVariant::fromValue(ObjectRef{name, path});
}

struct PanelCall {
  QString member;
  QVariantList arguments;
  bool wellFormed;  // a well-formed call must be refused as access denied
};

// Every operation of the panel, with its own arguments and with wrong ones.
std::vector<PanelCall> PanelCalls(const QString& filter) {
  std::vector<PanelCall> calls;
  for (const char* member : {"Show", "DoChange", "doscale", "Check1_Click", "HProp1_Change",
                             "HProp2_Change", "HProp3_Change", "HProp4_Change", "Picture1_Paint"}) {
    // These nine members take no arguments, so the empty list is the well-formed call and a single
    // string spoils it.
    calls.push_back({QString::fromLatin1(member), {}, true});
    calls.push_back({QString::fromLatin1(member), {QStringLiteral("extra")}, false});
  }
  // These two take one object reference. Whatever it names, the filter's own panel, another path
  // or an unknown connection, the call is well formed and access must be denied; a missing
  // argument, a plain string or an integer is not.
  for (const char* member : {"PrefsCallback", "Draw_Pattern"}) {
    const QString m = QString::fromLatin1(member);
    calls.push_back({m, {Ref(filter, kPanelPath)}, true});
    calls.push_back({m, {Ref(filter, QStringLiteral("/Keyfade_Window/1"))}, true});
    calls.push_back({m, {Ref(QStringLiteral(":1.9999"), kPanelPath)}, true});
    calls.push_back({m, {}, false});
    calls.push_back({m, {kPanelPath}, false});
    calls.push_back({m, {42}, false});
  }
  // Not marked well formed, so an error of any name satisfies the check for these two.
  calls.push_back({QStringLiteral("Form_Load"), {}, false});
  calls.push_back({QStringLiteral("sk_button2_Click"), {}, false});
  return calls;
}

// Calls every panel operation as a stranger; each must fail, changing nothing.
void CallEveryPanelOperation(const QString& filter) {
  for (const PanelCall& c : PanelCalls(filter)) {
    SCOPED_TRACE(c.member.toStdString() + " with " + std::to_string(c.arguments.size()) +
                 " arguments");
    const QDBusMessage answer = Call(filter, kPanelPath, kPanelInterface, c.member, c.arguments);
    // ASSERT leaves only this helper, not the test that called it, so the caller's later checks
    // still run after a failure here.
    ASSERT_EQ(answer.type(), QDBusMessage::ErrorMessage);
    if (c.wellFormed) {
      EXPECT_EQ(answer.errorName(), kAccessDenied) << answer.errorMessage().toStdString();
    }
    // The same without naming the interface.
    const QDBusMessage unnamed = Call(filter, kPanelPath, QString(), c.member, c.arguments);
    // D-Bus lets a caller omit the interface, which could take another dispatch route. Only the
    // kind of answer is checked here, not the error's name.
    EXPECT_EQ(unnamed.type(), QDBusMessage::ErrorMessage);
  }
}

TEST(Stranger, EveryPanelOperationIsRefusedAndReachesNoHost) {
  FilterRun run;
  ASSERT_TRUE(run.startBadHost({"--panel", "wait", "--panel", "DoChange"}));
  run.startFilter();
  ASSERT_TRUE(run.waitForHostLine(QStringLiteral("show ok")));
  const QString filter = run.filterBusName();
  // Counted after "show ok", so the calls the filter made while starting are in the baseline and
  // only later ones can change it.
  const int hostCalls = run.countHostLines(QStringLiteral("call Pim_"));

  CallEveryPanelOperation(filter);

  // An equal count shows that no refused operation made the filter call a Pim_ member of its host.
  EXPECT_EQ(run.countHostLines(QStringLiteral("call Pim_")), hostCalls)
      << run.hostLog().join(u'\n').toStdString();
  // The host itself is still served.
  Call(kHostName, kHostPath, kHostName, QStringLiteral("Test_Continue"));
  // The wait names no outcome; the count after it then demands exactly one success.
  ASSERT_TRUE(run.waitForHostLine(QStringLiteral("panel DoChange")));
  EXPECT_EQ(run.countHostLines(QStringLiteral("panel DoChange ok")), 1)
      << run.hostLog().join(u'\n').toStdString();
}

// ---------------------------------------------------------------------------------------
// The reference host.

QString WriteTestImage(const FilterRun& run) {
  // Red varies with x and green with y, so the planes differ from each other. Every value stays
  // within a byte: pixel (4, 3) gets red 160, green 150, blue 160 and alpha 195.
  QImage image(5, 4, QImage::Format_RGBA8888);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, qRgba(40 * x, 50 * y, 200 - 10 * x, 255 - 20 * y));
  }
  const QString path = run.file(QStringLiteral("image.png"));
  image.save(path);
  return path;
}

TEST(Stranger, MalformedHostCallsLeaveTheReferenceHostsImageAlone) {
  FilterRun run;
  ASSERT_TRUE(run.startReferenceHost({WriteTestImage(run)}));
  // The baseline comes from the running host, not from the PNG, so both readings compared at the
  // end took the same route.
  const HostPlanes start = ReadHostPlanes();
  const std::uint32_t columns = start.columns, rows = start.rows;
  ASSERT_EQ(columns, 5u);
  ASSERT_EQ(rows, 4u);
  // Twenty bytes of 127, a value that none of the test image's channels contains, so a plane
  // accepted by mistake would show in the final comparison.
  const QByteArray bytes(static_cast<qsizetype>(columns * rows), '\x7f');

  int tried = 0;
  // EXPECT lets the remaining calls run after one is accepted, and the signature printed tells
  // what the host answered instead of an error. The tally serves only the final message.
  const auto refused = [&](const QString& member, const QVariantList& arguments) {
    ++tried;
    const QDBusMessage answer = Call(kHostName, kHostPath, kHostName, member, arguments);
    EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage)
        << member.toStdString() << " " << answer.signature().toStdString();
  };
  for (const char* member :
       {"Pim_SetRbuffer", "Pim_SetGbuffer", "Pim_SetBbuffer", "Pim_Setabuffer"}) {
    const QString m = QString::fromLatin1(member);
    // Each name asks PlaneReply for one kind of bad plane, while the size and bytes passed in fit
    // the image.
    for (const char* fault : {"short", "long", "unsealed", "shrink-only", "pipe", "file",
                              "dev-null", "wrong-columns", "wrong-rows", "no-fd", "string"}) {
      SCOPED_TRACE(fault);
      refused(m, {PlaneReply(columns, rows, bytes, QString::fromLatin1(fault))});
    }
    // From here the fault lies in the call's shape or the stated size: no argument, bare bytes, an
    // extra argument, no pixels, or 4 columns by 4 rows given with 20 bytes.
    refused(m, {});
    refused(m, {QVariant(QByteArray(bytes))});
    refused(m, {PlaneReply(columns, rows, bytes, {}), 1});
    refused(m, {PlaneReply(0, 0, {}, {})});
    refused(m, {PlaneReply(columns - 1, rows, bytes, {})});
    // Multiplied in 32 bits, these two extents wrap to 1; the true product needs 64 bits, so a
    // size check must widen before multiplying.
    refused(m, {PlaneReply(0xffffffffu, 0xffffffffu, {}, {})});
  }
  // None of these accepts an argument, and a surplus one must be refused, not ignored.
  for (const char* member : {"Pim_BufferHeight", "Pim_BufferWidth", "Pim_GetRBuffer",
                             "Pim_GetABuffer", "Pim_GetAlphabits", "pim_alphaon", "pim_initmarquee",
                             "Pim_Refresh", "Pim_WallpaperFilename"}) {
    refused(QString::fromLatin1(member), {QStringLiteral("extra")});
  }
  // This connection's own unique name is live on the bus, so in the calls using it the fault lies
  // elsewhere: a mode of 1, a missing mode, or one sent as a 32-bit integer where 16 bits are
  // expected.
  const QString self = QDBusConnection::sessionBus().baseService();
  refused(QStringLiteral("Pim_SendFormObject"),
          {Ref(QStringLiteral(":1.9999"), kPanelPath), qint16(0)});
  refused(QStringLiteral("Pim_SendFormObject"), {Ref(self, kPanelPath), qint16(1)});
  refused(QStringLiteral("Pim_SendFormObject"), {Ref(self, kPanelPath)});
  refused(QStringLiteral("Pim_SendFormObject"), {Ref(self, kPanelPath), 0});
  refused(QStringLiteral("Pim_SendFormObject"), {self, qint16(0)});
  // A reference to this test itself, which serves no panel: the host's Show() fails.
  refused(QStringLiteral("Pim_SendFormObject"), {Ref(self, kPanelPath), qint16(0)});
  refused(QStringLiteral("Pim_NoSuchMember"), {});

  const HostPlanes end = ReadHostPlanes();
  EXPECT_EQ(end.columns, columns);
  EXPECT_EQ(end.rows, rows);
  // Compared once after all the calls, so a difference tells which plane changed but not which
  // call did it.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(end.planes[i], start.planes[i])
        << "plane " << i << " changed after " << tried << " malformed calls";
  EXPECT_EQ(run.host().state(), QProcess::Running);
}

TEST(Stranger, PanelHeldByTheReferenceHostRefusesStrangers) {
  FilterRun run;
  ASSERT_TRUE(run.startReferenceHost({WriteTestImage(run)}));
  // Read before the filter starts, so the comparison below also covers what the filter does to the
  // image while starting.
  const HostPlanes start = ReadHostPlanes();
  run.startFilter();
  const QString filter = run.filterBusName();
  // Without a bus name there is nobody to call, and the refusals below would prove nothing.
  ASSERT_FALSE(filter.isEmpty()) << run.filterErrors().toStdString();

  CallEveryPanelOperation(filter);

  const HostPlanes end = ReadHostPlanes();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(end.planes[i], start.planes[i]) << "plane " << i;
  // A filter that had died would also answer with errors, so it must still be running.
  EXPECT_EQ(run.filter().state(), QProcess::Running) << run.filterErrors().toStdString();
}

}  // namespace
}  // namespace keyfade::test
