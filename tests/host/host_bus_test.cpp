// pimbrel-host as a program, over a private bus, from a test client: every member of its
// interface, the planes' checks, the panel hand-over and the settings callback.
#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <set>
#include <vector>

#include "host/held_panel.h"
#include "host/host_document.h"
#include "host/host_window.h"
#include "platform/bus_names.h"
#include "platform/dbus/bounded_call.h"
#include "platform/dbus/dbus_types.h"
#include "tests/host/host_process.h"
#include "tests/host/test_memfd.h"

using keyfade::HeldPanel;
using keyfade::HostDocument;
using keyfade::HostWindow;
using keyfade::ObjectRef;
using keyfade::PlaneHandle;
using namespace keyfade::test;

namespace {

// Call() uses this one string both as the bus name and as the interface name, and
// startUpFailures() claims it from the test's own connection to make a host fail.
const QString kService = QString::fromLatin1(keyfade::kHostServiceName);
// The sides differ, so swapped columns and rows cannot pass unnoticed: a plane is 5 x 3 = 15
// bytes, with x from 0 to 4 and y from 0 to 2.
constexpr int kWidth = 5;
constexpr int kHeight = 3;

// Pixel (x, y) of the fixture: every channel differs from every other, alpha spans 0..255.
QColor FixturePixel(int x, int y) {
  // Because y stays below 10, 10 * x + y is different for each pixel, so a shifted or transposed
  // plane fails its comparison. Pixel (3, 1) is red 31, green 131, blue 231 and alpha 3 * 60 + 7 =
  // 187.
  return QColor(10 * x + y, 100 + 10 * x + y, 200 + 10 * x + y, (x * 60 + y * 7) % 256);
}

// The bytes the host should hand out for one channel (0 red, 1 green, 2 blue, 3 alpha), row after
// row without padding. Pixel (3, 1) lands at byte 1 * 5 + 3 = 8, so byte 8 of channel 0 is 31.
QByteArray FixturePlane(int channel) {
  QByteArray plane;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const QColor c = FixturePixel(x, y);
      const int values[] = {c.red(), c.green(), c.blue(), c.alpha()};
      plane.append(char(values[channel]));
    }
  return plane;
}

// An RGBA image from rows of '#' (alpha 255) and '.' (alpha 0).
QImage AlphaPattern(const QStringList& rows) {
  // The first row sets the width, so the list must not be empty and no later row may be shorter
  // than the first.
  QImage image(rows.first().size(), rows.size(), QImage::Format_RGBA8888);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixelColor(x, y, QColor(9, 9, 9, rows[y][x] == '#' ? 255 : 0));
  return image;
}

// A panel of the filter as the host sees it: records its calls, fails Show() on request.
class FakePanel : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "Pimbrel.Keyfade_Panel")
 public:
  // The flags are read when Show() arrives, so a test sets them before it hands the panel over.
  // hangShow is looked at first and wins if both are set.
  bool failShow = false;
  bool hangShow = false;  // never answer
  int shows = 0;
  QList<ObjectRef> prefsCallbacks;

 public Q_SLOTS:
  // Counts the call before choosing an answer, so refused and unanswered calls count too.
  // setDelayedReply(true) stops Qt from sending its automatic reply, and since nothing here sends
  // one later, the caller waits until its own time limit. Both reply functions come from
  // QDBusContext and work only while a D-Bus call is being served.
  void Show() {
    ++shows;
    if (hangShow)
      setDelayedReply(true);
    else if (failShow)
      sendErrorReply(QString::fromLatin1(keyfade::kFailedErrorName),
                     QStringLiteral("7: no memory"));
  }
  // Keeps the reference that came with the call, so that a test can check how many callbacks came
  // and which panel each one named.
  void PrefsCallback(const keyfade::ObjectRef& window) { prefsCallbacks << window; }
};

}  // namespace

// Runs the host program and talks to it over the session bus, playing both the client and the
// filter's panel. initTestCase() writes the fixture image and exports panel_ once; init() then
// gives each test an empty configuration and a new host showing the fixture, and cleanup() ends
// that host. Tests send requests through Call() and its wrappers, which keep serving the host's
// calls back into panel_ while they wait. A test that needs other arguments, or no host, resets
// host_ first, since a second start beside a running host only hands its file over and leaves.
class HostBusTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString imagePath_;
  std::unique_ptr<HostProcess> host_;
  // One panel object serves the whole run, as it is exported by pointer in initTestCase(); init()
  // therefore has to clear its flags and records before each test.
  FakePanel panel_;

  QString configHome() const { return dir_.filePath(QStringLiteral("config")); }
  // The file through which tests give the host its settings. It lies under configHome(), so
  // removing that directory in init() also removes whatever an earlier test stored.
  QString settingsFile() const { return configHome() + QStringLiteral("/pimbrel/pimbrel.conf"); }

  // Call host_.reset() first if a host is running: make_unique starts the new process before the
  // assignment ends the old one, and the new one would then find the name taken. A failed QVERIFY2
  // leaves only this function, so the calling test goes on with the failure recorded.
  void startHost(const QStringList& arguments) {
    host_ = std::make_unique<HostProcess>(arguments, configHome());
    QVERIFY2(host_->waitUntilServing(), qPrintable(host_->process().readAllStandardError()));
  }

  // The bus argument chooses which connection is the sender. That matters for a hand-over, where
  // the reference has to name the connection that sends it.
  static QDBusMessage Call(const QString& member, const QVariantList& arguments = {},
                           QDBusConnection bus = QDBusConnection::sessionBus()) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, QString::fromLatin1(keyfade::kHostObjectPath), kService, member);
    call.setArguments(arguments);
    // Serves the host's calls back to this process (Show, PrefsCallback) while waiting.
    return keyfade::CallWithin(bus, call, 10000);
  }

  // Problems come back as text in place of the plane, so a failed QCOMPARE prints the reason. The
  // bounds must be the fixture's 5 x 3, so tests with an image of another size read the handle
  // themselves.
  static QByteArray GetPlane(const QString& member) {
    const QDBusMessage reply = Call(member);
    if (reply.type() != QDBusMessage::ReplyMessage)
      return "error: " + reply.errorMessage().toUtf8();
    const auto plane = qdbus_cast<PlaneHandle>(reply.arguments().value(0));
    if (plane.columns != kWidth || plane.rows != kHeight) return "wrong bounds";
    return ReadFd(plane.fd.fileDescriptor());
  }

  // Takes ownership of fd: giveFileDescriptor() closes it together with the handle. A caller that
  // wants to use the descriptor again has to pass a dup() of it. The bounds are sent as given, so
  // they may disagree with the memfd's size.
  static QDBusMessage SetPlane(const QString& member, quint32 columns, quint32 rows, int fd) {
    PlaneHandle plane{columns, rows, QDBusUnixFileDescriptor()};
    plane.fd.giveFileDescriptor(fd);
    return Call(member, {QVariant::fromValue(plane)});
  }

  static QDBusMessage HandOver(const ObjectRef& ref,
                               QDBusConnection bus = QDBusConnection::sessionBus()) {
    // The mode is wrapped as qint16 because the D-Bus signature follows the C++ type, and a plain
    // int would go out as a 32-bit argument.
    return Call(QStringLiteral("Pim_SendFormObject"),
                {QVariant::fromValue(ref), QVariant::fromValue(qint16(0))}, bus);
  }

  // baseService() is the connection's unique name, at which the host can call Show() and
  // PrefsCallback() back in this process.
  static ObjectRef OwnPanel() {
    return {QDBusConnection::sessionBus().baseService(), QString::fromLatin1(keyfade::kPanelPath)};
  }

 private Q_SLOTS:
  // Runs once, before the first init(). The D-Bus types are registered first because exporting
  // panel_, whose slot takes an ObjectRef, and sending or reading plane handles depend on them.
  void initTestCase() {
    keyfade::RegisterDBusTypes();
    QVERIFY(dir_.isValid());
    // This format is not premultiplied, so colours survive under alpha 0: pixel (0, 0) has alpha 0
    // and must still come back as green 100 and blue 200. PNG stores the values without loss.
    QImage image(kWidth, kHeight, QImage::Format_RGBA8888);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) image.setPixelColor(x, y, FixturePixel(x, y));
    imagePath_ = dir_.filePath(QStringLiteral("fixture.png"));
    QVERIFY(image.save(imagePath_));
    QVERIFY(QDBusConnection::sessionBus().registerObject(QString::fromLatin1(keyfade::kPanelPath),
                                                         &panel_, QDBusConnection::ExportAllSlots));
  }

  // The old configuration goes before the host starts, so the new host cannot read a setting left
  // by the test before.
  void init() {
    panel_.failShow = false;
    panel_.hangShow = false;
    panel_.shows = 0;
    panel_.prefsCallbacks.clear();
    QDir(configHome()).removeRecursively();
    startHost({imagePath_});
  }

  // The host has to be gone before the next init(), whose own host would otherwise hand over its
  // file and exit instead of serving.
  void cleanup() { host_.reset(); }

  void numbers() {
    const auto number = [](const QString& member) {
      const QDBusMessage reply = Call(member);
      return qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant();
    };
    // The host reports the highest index, not the count: 5 columns give 4 and 3 rows give 2. An
    // empty image therefore reports -1, as emptyImageWithoutAFile() checks.
    QCOMPARE(number(QStringLiteral("Pim_BufferWidth")), QVariant(kWidth - 1));
    QCOMPARE(number(QStringLiteral("Pim_BufferHeight")), QVariant(kHeight - 1));
    QCOMPARE(number(QStringLiteral("Pim_GetAlphabits")), QVariant(8));
  }

  void planesOutEqualTheImage() {
    QCOMPARE(GetPlane(QStringLiteral("Pim_GetRBuffer")), FixturePlane(0));
    QCOMPARE(GetPlane(QStringLiteral("Pim_GetGBuffer")), FixturePlane(1));
    QCOMPARE(GetPlane(QStringLiteral("Pim_GetBBuffer")), FixturePlane(2));
    QCOMPARE(GetPlane(QStringLiteral("Pim_GetABuffer")), FixturePlane(3));
    // The planes come sealed, so the receiver may trust their size, and read-only.
    const QDBusMessage reply = Call(QStringLiteral("Pim_GetRBuffer"));
    const int seals =
        fcntl(qdbus_cast<PlaneHandle>(reply.arguments().value(0)).fd.fileDescriptor(), F_GET_SEALS);
    // Shrink and grow seals fix the size, the write seal fixes the contents, and F_SEAL_SEAL fixes
    // the set of seals itself. Masking with these four lets the host add others.
    const int wanted = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    QCOMPARE(seals & wanted, wanted);
  }

  void planesInChangeTheImage() {
    // Both lists are in channel order, so one index picks a setter, its getter and the
    // FixturePlane() to compare with. The mixed capitals are the members' real spelling, and D-Bus
    // names are case-sensitive.
    const QStringList setters{"Pim_SetRbuffer", "Pim_SetGbuffer", "Pim_SetBbuffer",
                              "Pim_Setabuffer"};
    const QStringList getters{"Pim_GetRBuffer", "Pim_GetGBuffer", "Pim_GetBBuffer",
                              "Pim_GetABuffer"};
    for (int channel = 0; channel < 4; ++channel) {
      QByteArray plane(kWidth * kHeight, Qt::Uninitialized);
      // The values run down from a start that differs by channel: channel 0 holds 255 to 241 and
      // channel 3 holds 135 to 121. Nothing wraps, and a plane stored in the wrong channel shows
      // up.
      for (int i = 0; i < plane.size(); ++i) plane[i] = char(255 - i - 40 * channel);
      // The colour planes were handed out once already: the host must not resend a stale copy.
      GetPlane(getters[channel]);
      const QDBusMessage reply = SetPlane(setters[channel], kWidth, kHeight, MemfdWith(plane));
      QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
      QCOMPARE(GetPlane(getters[channel]), plane);
      // Only the later channels are compared with the fixture, because the earlier ones were
      // replaced in previous rounds. This shows that setting one channel leaves those still to
      // come alone.
      for (int other = channel + 1; other < 4; ++other)
        QCOMPARE(GetPlane(getters[other]), FixturePlane(other));
    }
    // A memfd rewritten and sent again (the filter's alpha plane) is read anew every time.
    QByteArray plane(kWidth * kHeight, 'a');
    const int fd = MemfdWith(plane);
    for (char value : {'b', 'c'}) {
      plane.fill(value);
      // Rewrites the same memfd in place from offset 0, so its size and identity stay and only the
      // bytes change. A host that kept the earlier contents for this file would return 'b' in the
      // second round, where 'c' is expected.
      QCOMPARE(pwrite(fd, plane.constData(), plane.size(), 0), plane.size());
      // SetPlane() closes what it is given, so a duplicate goes out and fd stays open for the next
      // round and for the close() below.
      QCOMPARE(SetPlane(QStringLiteral("Pim_Setabuffer"), kWidth, kHeight, dup(fd)).type(),
               QDBusMessage::ReplyMessage);
      QCOMPARE(GetPlane(QStringLiteral("Pim_GetABuffer")), plane);
    }
    close(fd);
  }

  void badPlanesAreRefused_data() {
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("seals");
    QTest::addColumn<QString>("number");
    // In the rows with error 9 the memfd's size agrees with the claimed bounds, so only the bounds
    // are wrong: 6 x 3 comes with 15 + 3 = 18 bytes and 5 x 2 with 15 - 5 = 10. The rows with
    // error 1005 claim the right 5 x 3 and have a fault in the descriptor instead, such as 14 or
    // 16 bytes or missing seals.
    const int size = kWidth * kHeight;
    QTest::newRow("a column too many")
        << kWidth + 1 << kHeight << size + kHeight << kPlaneSeals << "9";
    QTest::newRow("a row too few") << kWidth << kHeight - 1 << size - kWidth << kPlaneSeals << "9";
    QTest::newRow("none at all") << 0 << 0 << 0 << kPlaneSeals << "9";
    QTest::newRow("unsealed") << kWidth << kHeight << size << 0 << "1005";
    QTest::newRow("sealed against shrinking only")
        << kWidth << kHeight << size << int(F_SEAL_SHRINK) << "1005";
    QTest::newRow("shorter than it claims")
        << kWidth << kHeight << size - 1 << kPlaneSeals << "1005";
    QTest::newRow("longer than it claims")
        << kWidth << kHeight << size + 1 << kPlaneSeals << "1005";
    // A byte count of -1 is no size but tells the test to send the read end of a pipe, which has
    // neither a length nor seals.
    QTest::newRow("a pipe") << kWidth << kHeight << -1 << 0 << "1005";
  }

  void badPlanesAreRefused() {
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, bytes);
    QFETCH(int, seals);
    QFETCH(QString, number);
    for (const QString& member :
         {QStringLiteral("Pim_SetRbuffer"), QStringLiteral("Pim_Setabuffer")}) {
      int fd = -1;
      if (bytes >= 0) {
        // A new descriptor is made for each member, since SetPlane() has closed the one before.
        fd = MemfdWith(QByteArray(bytes, '\x7f'), seals);
      } else {
        int ends[2];
        QCOMPARE(pipe(ends), 0);
        // The write end is of no use here and is closed at once; the read end passes to
        // SetPlane(), which closes it.
        close(ends[1]);
        fd = ends[0];
      }
      QVERIFY(fd >= 0);
      const QDBusMessage reply = SetPlane(member, columns, rows, fd);
      QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
      QCOMPARE(reply.errorName(), QString::fromLatin1(keyfade::kFailedErrorName));
      QVERIFY2(reply.errorMessage().startsWith(number + ": "), qPrintable(reply.errorMessage()));
    }
    // After the refusals both planes must still equal the fixture, so a plane is checked before
    // any of it reaches the image.
    QCOMPARE(GetPlane(QStringLiteral("Pim_GetRBuffer")), FixturePlane(0));
    QCOMPARE(GetPlane(QStringLiteral("Pim_GetABuffer")), FixturePlane(3));
  }

  void displayMembersAnswer() {
    // Only the fact of a reply is checked: these members must exist under exactly these spellings
    // and must not return an error.
    for (const char* member : {"pim_alphaon", "pim_initmarquee", "Pim_Refresh"}) {
      QCOMPARE(Call(QString::fromLatin1(member)).type(), QDBusMessage::ReplyMessage);
    }
  }

  void handOverShowsThePanelThenRefusesASecond() {
    const QDBusMessage reply = HandOver(OwnPanel());
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(qdbus_cast<ObjectRef>(reply.arguments().value(0)), OwnPanel());
    QCOMPARE(panel_.shows, 1);

    const QDBusMessage second = HandOver(OwnPanel());
    QCOMPARE(second.type(), QDBusMessage::ErrorMessage);
    QVERIFY2(second.errorMessage().startsWith("1004: "), qPrintable(second.errorMessage()));
    // The count stays at 1, so the host turns the second hand-over down before it calls Show().
    QCOMPARE(panel_.shows, 1);
  }

  void handOverRefusals_data() {
    QTest::addColumn<QString>("busName");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("number");
    QTest::newRow("another bus name") << "org.freedesktop.DBus" << 0 << "1004";
    QTest::newRow("a made-up unique name") << ":1.9999" << 0 << "1004";
    // A null bus name stands for the test's own, which it can only learn at run time. The mode is
    // then the only thing wrong in this row, and the error is 380 rather than 1004.
    QTest::newRow("a mode other than 0") << QString() << 1 << "380";
  }

  void handOverRefusals() {
    QFETCH(QString, busName);
    QFETCH(int, mode);
    QFETCH(QString, number);
    const ObjectRef ref{busName.isEmpty() ? OwnPanel().busName : busName,
                        QString::fromLatin1(keyfade::kPanelPath)};
    const QDBusMessage reply = Call(QStringLiteral("Pim_SendFormObject"),
                                    {QVariant::fromValue(ref), QVariant::fromValue(qint16(mode))});
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QVERIFY2(reply.errorMessage().startsWith(number + ": "), qPrintable(reply.errorMessage()));
    // The name and the mode are checked before the panel is called, so a refused hand-over never
    // reaches Show().
    QCOMPARE(panel_.shows, 0);
    // Nothing is held after a refusal.
    QCOMPARE(HandOver(OwnPanel()).type(), QDBusMessage::ReplyMessage);
  }

  void failedShowHoldsNothing() {
    panel_.failShow = true;
    const QDBusMessage reply = HandOver(OwnPanel());
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    // The host puts its own number in front and passes the panel's words on: the panel answers "7:
    // no memory", and the client sees an error that begins with "1007: " and contains "no memory".
    QVERIFY2(
        reply.errorMessage().startsWith("1007: ") && reply.errorMessage().contains("no memory"),
        qPrintable(reply.errorMessage()));
    // So does a path where no panel lives.
    const QDBusMessage missing = HandOver({OwnPanel().busName, QStringLiteral("/Nothing_Here")});
    QCOMPARE(missing.type(), QDBusMessage::ErrorMessage);
    panel_.failShow = false;
    QCOMPARE(HandOver(OwnPanel()).type(), QDBusMessage::ReplyMessage);
  }

  void showThatNeverAnswersTimesOut() {
    panel_.hangShow = true;
    const QDBusMessage reply = HandOver(OwnPanel());  // the host gives up after 2 x 500 ms
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    // Call() would wait 10 s, far longer than the host does, so the error that arrives is the
    // host's own, as its number 1002 shows.
    QVERIFY2(reply.errorMessage().startsWith("1002: "), qPrintable(reply.errorMessage()));
    panel_.hangShow = false;
    QCOMPARE(HandOver(OwnPanel()).type(), QDBusMessage::ReplyMessage);
  }

  void emptyImageWithoutAFile() {
    host_.reset();
    startHost({});
    const QDBusMessage width = Call(QStringLiteral("Pim_BufferWidth"));
    // The highest index of an image with no columns: 0 - 1 = -1.
    QCOMPARE(qdbus_cast<QDBusVariant>(width.arguments().value(0)).variant(), QVariant(-1));
    const QDBusMessage alpha = Call(QStringLiteral("Pim_GetABuffer"));
    const auto plane = qdbus_cast<PlaneHandle>(alpha.arguments().value(0));
    QCOMPARE(plane.columns, 0u);
    QCOMPARE(plane.rows, 0u);
    QCOMPARE(ReadFd(plane.fd.fileDescriptor()), QByteArray());
    // A 0 x 0 plane is accepted here but refused with error 9 on the 5 x 3 fixture: what counts is
    // that the bounds equal the image's, not that they are above zero. The 1 x 1 plane below fails
    // by the same rule.
    QCOMPARE(SetPlane(QStringLiteral("Pim_Setabuffer"), 0, 0, MemfdWith({})).type(),
             QDBusMessage::ReplyMessage);
    QCOMPARE(SetPlane(QStringLiteral("Pim_Setabuffer"), 1, 1, MemfdWith("x")).type(),
             QDBusMessage::ErrorMessage);
  }

  void panelDroppedWhenItsOwnerLeaves() {
    const QString name = QStringLiteral("leaving");
    FakePanel other;
    {
      // A panel on a connection of its own can leave the bus while the test stays on it. The inner
      // block drops this handle before disconnectFromBus(), because Qt closes a connection only
      // when the last reference to it is gone. The hand-over is also sent over this connection, to
      // match the name in its reference.
      QDBusConnection leaving = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
      QVERIFY(leaving.registerObject(QString::fromLatin1(keyfade::kPanelPath), &other,
                                     QDBusConnection::ExportAllSlots));
      QCOMPARE(HandOver({leaving.baseService(), QString::fromLatin1(keyfade::kPanelPath)}, leaving)
                   .type(),
               QDBusMessage::ReplyMessage);
      QCOMPARE(other.shows, 1);
    }
    QDBusConnection::disconnectFromBus(name);
    // The host sees the owner go a moment later; then a new panel is taken.
    QDBusMessage reply;
    // Tries again every 20 ms for up to 10 s. Until the host notices that the owner has gone, the
    // one refusal allowed is that another filter is open; any other error fails at once. If time
    // runs out, the last refusal fails the check after the loop.
    for (QDeadlineTimer deadline(10000); !deadline.hasExpired(); QTest::qWait(20)) {
      reply = HandOver(OwnPanel());
      if (reply.type() == QDBusMessage::ReplyMessage) break;
      QVERIFY2(reply.errorMessage().contains("another filter is already open on this image"),
               qPrintable(reply.errorMessage()));
    }
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // Exactly one Show(), however many tries it took, since the refused ones never reach the
    // panel.
    QCOMPARE(panel_.shows, 1);
  }

  void settingsChangeReappliesTheLook() {
    QCOMPARE(HandOver(OwnPanel()).type(), QDBusMessage::ReplyMessage);
    // Written the way QSettings and editors write it: a new file renamed over the old.
    for (const char* colour : {"1", "2"}) {
      // commit() renames a new file over the old one, so the path then leads to a different file.
      // The second round shows that the host still notices changes after such a replacement. The
      // directory is not created here, so it must exist once the host is serving.
      QSaveFile file(settingsFile());
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(QByteArray("[Startup]\nBack_Color=") + colour + "\n");
      QVERIFY(file.commit());
      // The digit written is also the number of callbacks expected so far: '1' - '0' = 1, then 2,
      // and 3 after the write in place. An extra callback for one change would upset a later
      // count.
      QTRY_COMPARE_WITH_TIMEOUT(panel_.prefsCallbacks.size(), colour[0] - '0', 10000);
    }
    // And written in place.
    QFile file(settingsFile());
    QVERIFY(file.open(QIODevice::Append));
    file.write("Fore_Color=3\n");
    file.close();
    QTRY_COMPARE_WITH_TIMEOUT(panel_.prefsCallbacks.size(), 3, 10000);
    for (const ObjectRef& ref : panel_.prefsCallbacks) QCOMPARE(ref, OwnPanel());
  }

  void settingsChangeWithoutPanelCallsNothing() {
    QDir().mkpath(QFileInfo(settingsFile()).path());
    QSettings(settingsFile(), QSettings::IniFormat)
        .setValue(QStringLiteral("Startup/Back_Color"), 5);
    // No event marks a call that never comes, so the test waits 300 ms. qWait() runs the event
    // loop, so a callback sent in that time would reach panel_ and be counted.
    QTest::qWait(300);
    QCOMPARE(panel_.prefsCallbacks.size(), 0);
  }

  // In process: the window's menus while the host holds a panel.
  void menusFollowTheHeldPanel() {
    HostDocument document;
    document.Replace(AlphaPattern({"#"}), QString());
    // A panel of a name that no one owns: the hand-over is under way until the bus says so.
    HeldPanel panel(QDBusConnection::sessionBus(), 1000);
    HostWindow window(document, panel);
    // Finds a menu entry by its visible text, with the '&' of keyboard shortcuts removed. The cast
    // gives both return statements the same type, which the lambda's deduced return type needs; a
    // missing entry gives null and is caught below.
    const auto action = [&window](const QString& text) {
      for (QAction* a : window.findChildren<QAction*>())
        if (a->text().remove('&') == text) return a;
      return static_cast<QAction*>(nullptr);
    };
    QAction* open = action(QStringLiteral("Open\u2026"));
    QAction* filter = action(QStringLiteral("Color key to alpha\u2026"));
    QAction* reapply = action(QStringLiteral("Reapply look"));
    QVERIFY(open && filter && reapply);
    QVERIFY(open->isEnabled() && filter->isEnabled() && !reapply->isEnabled());
    bool failed = false;
    panel.HandOver({QStringLiteral(":1.9999"), QString::fromLatin1(keyfade::kPanelPath)},
                   [&failed](const QDBusError& error) { failed = error.isValid(); });
    // Checked straight after HandOver(), before the event loop runs again, so the bus's answer
    // about the missing name has not been handled and the window must already show the busy state.
    QVERIFY(!open->isEnabled() && !filter->isEnabled() && reapply->isEnabled());
    QVERIFY(window.OpenFile(QStringLiteral("/nonexistent.png")).has_value());  // refused while busy
    QTRY_VERIFY_WITH_TIMEOUT(failed, 5000);
    QVERIFY(open->isEnabled() && filter->isEnabled() && !reapply->isEnabled());
  }

  void wallpaperFilename_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("from --wallpaper")
        << QStringList{"--wallpaper", "/pictures/a b.png"} << "/stored.png"
        << "/pictures/a b.png";
    QTest::newRow("from the settings") << QStringList{} << "/stored, with comma.png"
                                       << "/stored, with comma.png";
    // A null string means that no setting is written at all, so the host finds neither an argument
    // nor a stored value and must answer with an empty string.
    QTest::newRow("empty") << QStringList{} << QString() << QString();
  }

  void wallpaperFilename() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    host_.reset();
    // The file is written while no host runs, and the block ends before startHost() because
    // QSettings stores its values at the latest when it is destroyed. The --wallpaper row stores a
    // value too, so it shows that the argument wins over the setting.
    if (!stored.isNull()) {
      QDir().mkpath(QFileInfo(settingsFile()).path());
      QSettings settings(settingsFile(), QSettings::IniFormat);
      settings.setValue(QStringLiteral("Startup/Wallpaper"), stored);
    }
    startHost(arguments << imagePath_);
    const QDBusMessage reply = Call(QStringLiteral("Pim_WallpaperFilename"));
    QCOMPARE(reply.arguments().value(0).toString(), expected);
  }

  // A second start hands its file to the running host and leaves with 0. The running host
  // checks the file first, and asks "Save changes?" (here left unanswered) only when its
  // image has unsaved changes; a file that does not open changes nothing.
  void secondStartHandsItsFileOver_data() {
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("width");  // the running host's image afterwards
    QTest::newRow("saved, a photo: opened") << false << true << 5;
    QTest::newRow("unsaved, a photo: asked first") << true << true << kWidth;
    QTest::newRow("saved, not an image: nothing changes") << false << false << kWidth;
  }
  void secondStartHandsItsFileOver() {
    QFETCH(bool, unsaved);
    QFETCH(bool, readable);
    QFETCH(int, width);
    if (unsaved) {
      // A plane set over the bus counts as an unsaved change, so this call is enough to put the
      // host in the state where it has to ask.
      QCOMPARE(SetPlane(QStringLiteral("Pim_Setabuffer"), kWidth, kHeight,
                        MemfdWith(QByteArray(kWidth * kHeight, char(9))))
                   .type(),
               QDBusMessage::ReplyMessage);
    }
    const QString other = dir_.filePath(readable ? "other.png" : "other.txt");
    if (readable) {
      QVERIFY(QImage(5, 4, QImage::Format_RGBA8888).save(other));
    } else {
      QFile file(other);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("text");
    }
    HostProcess second({other}, configHome());
    QVERIFY(second.process().waitForFinished(10000));
    QCOMPARE(second.process().exitCode(), 0);
    QVERIFY(host_->process().state() != QProcess::NotRunning);  // it has taken the file
    // The running host opens the file after answering the hand-over: wait for it, bounded.
    const QDeadlineTimer deadline(3000);
    int seen = -1;
    do {
      QTest::qWait(20);
      // Pim_BufferWidth gives the highest column index, so 1 is added to get a width: an answer of
      // 4 means 5 columns.
      seen = Call(QStringLiteral("Pim_BufferWidth"))
                 .arguments()
                 .value(0)
                 .value<QDBusVariant>()
                 .variant()
                 .toInt() +
             1;
    } while (seen != width && !deadline.hasExpired());
    QCOMPARE(seen, width);
  }

  void applicationInterface() {
    const auto call = [](const QString& member, const QVariantList& arguments) {
      QDBusMessage message =
          QDBusMessage::createMethodCall(QStringLiteral("io.github.keyfade.PimbrelHost"),
                                         QStringLiteral("/io/github/keyfade/PimbrelHost"),
                                         QStringLiteral("org.freedesktop.Application"), member);
      message.setArguments(arguments);
      // A plain blocking call is enough, since these requests do not make the host call back into
      // this process.
      return QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
    };
    QCOMPARE(call(QStringLiteral("Activate"), {QVariantMap()}).type(), QDBusMessage::ReplyMessage);
    const QDBusMessage remote =
        call(QStringLiteral("Open"), {QStringList{"https://example.org/a.png"}, QVariantMap()});
    QCOMPARE(remote.type(), QDBusMessage::ErrorMessage);
    QVERIFY2(remote.errorMessage().contains("not a local file"), qPrintable(remote.errorMessage()));
    // The interface is served, but the host takes no action by this name, and it has to say so
    // with an error rather than reply as if it had acted.
    QCOMPARE(call(QStringLiteral("ActivateAction"),
                  {QStringLiteral("quit"), QVariantList(), QVariantMap()})
                 .type(),
             QDBusMessage::ErrorMessage);
  }

  // Unread replies to Pim_GetABuffer all carry the one sealed snapshot of the alpha plane,
  // so they hold one plane of shared memory, not one each.
  void unreadAlphaRequestsPinOnePlane() {
    host_.reset();
    constexpr int kSide = 3000;  // 9 MB a plane
    const QString big = dir_.filePath(QStringLiteral("big.png"));
    QImage image(kSide, kSide, QImage::Format_RGBA8888);
    image.fill(QColor(10, 20, 30, 128));
    QVERIFY(image.save(big, "png", 0));
    startHost({big});
    // Shared memory in use on the whole machine, in bytes. The kernel gives the figure in kB,
    // hence the factor 1024, and memfd pages are counted in it. The colon in the prefix keeps
    // longer names such as ShmemHugePages out. A result of -1 means the row could not be read.
    const auto shmem = [] {
      QFile info(QStringLiteral("/proc/meminfo"));
      if (!info.open(QIODevice::ReadOnly)) return qint64(-1);
      for (const QByteArray& row : info.readAll().split('\n'))
        if (row.startsWith("Shmem:"))
          return row.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
      return qint64(-1);
    };
    Call(QStringLiteral("Pim_GetAlphabits"));  // the host has made its planes by now
    const qint64 before = shmem();
    QVERIFY(before >= 0);
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, QString::fromLatin1(keyfade::kHostObjectPath),
                                       kService, QStringLiteral("Pim_GetABuffer"));
    // The pending calls hold their replies, and with them the received descriptors, until the test
    // ends, so whatever memory the host put behind them stays in use while it is measured.
    std::vector<QDBusPendingCall> unread;
    for (int i = 0; i < 60; ++i) unread.push_back(QDBusConnection::sessionBus().asyncCall(call));
    for (QDBusPendingCall& pending : unread) pending.waitForFinished();
    // Each memfd has its own inode, so the number of different inodes is the number of snapshots
    // behind the 60 replies.
    std::set<ino_t> inodes;
    for (QDBusPendingCall& pending : unread) {
      const QDBusMessage reply = pending.reply();
      QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
      struct stat info {};
      QCOMPARE(
          fstat(qdbus_cast<PlaneHandle>(reply.arguments().value(0)).fd.fileDescriptor(), &info), 0);
      inodes.insert(info.st_ino);
    }
    QCOMPARE(inodes.size(), std::size_t(1));
    // Other programs share the machine's Shmem: the bound leaves room for them, far below
    // the 60 planes that one memfd a call would pin.
    const qint64 plane = qint64(kSide) * kSide;
    // The limit is 20 planes of 9 MB, 180 MB in all, whereas a separate memfd for each of the 60
    // replies would take 540 MB.
    QVERIFY2(shmem() - before < 20 * plane, qPrintable(QString::number(shmem() - before)));
    // After a change, a new snapshot; the old one goes.
    QCOMPARE(SetPlane(QStringLiteral("Pim_Setabuffer"), kSide, kSide,
                      MemfdWith(QByteArray(kSide * kSide, char(7))))
                 .type(),
             QDBusMessage::ReplyMessage);
    const QDBusMessage after = Call(QStringLiteral("Pim_GetABuffer"));
    struct stat info {};
    QCOMPARE(fstat(qdbus_cast<PlaneHandle>(after.arguments().value(0)).fd.fileDescriptor(), &info),
             0);
    // The first replies are still held in unread, so the old memfd exists and its inode number
    // cannot have been given to the new one.
    QVERIFY(!inodes.count(info.st_ino));
  }

  // A failure before the window is up prints its sentence and exits 1 when standard error
  // is a terminal; otherwise it also shows a box, and waits for it to be closed.
  void startUpFailures_data() {
    QTest::addColumn<bool>("terminal");
    QTest::newRow("terminal") << true;
    QTest::newRow("no terminal") << false;
  }
  void startUpFailures() {
    QFETCH(bool, terminal);
    const QString sentence = QStringLiteral("already owns Pimbrel.Pimbrel_Class");
    host_.reset();
    // With its own host stopped, the test takes the service name itself, so the host started below
    // cannot get it and fails before its window is up.
    QVERIFY(QDBusConnection::sessionBus().registerService(kService));
    // Gives the name back on any way out, including a failed check, because the host that the next
    // init() starts needs it.
    const auto release =
        qScopeGuard([&] { QDBusConnection::sessionBus().unregisterService(kService); });
    QString output;
    if (terminal) {
      // script gives the host a terminal as its standard error.
      const QString program =
          qEnvironmentVariable("KEYFADE_BINARY_DIR") + QStringLiteral("/bin/pimbrel-host");
      // script runs the command on a pseudo-terminal and copies what appears there to its own
      // standard output, which is why that stream is read. Its -e option passes on the command's
      // exit code, so the 1 checked below is the host's. The quotes keep paths with spaces whole.
      HostProcess host({"-qec", QStringLiteral("'%1' '%2'").arg(program, imagePath_), "/dev/null"},
                       configHome(), QStringLiteral("script"));
      QVERIFY(host.process().waitForFinished(10000));
      QCOMPARE(host.process().exitCode(), 1);
      output = QString::fromUtf8(host.process().readAllStandardOutput());
    } else {
      HostProcess host({imagePath_}, configHome());
      const QDeadlineTimer deadline(10000);
      // Output is gathered across reads, since the sentence may arrive in pieces.
      while (!output.contains(sentence) && !deadline.hasExpired()) {
        host.process().waitForReadyRead(100);
        output += QString::fromUtf8(host.process().readAllStandardError());
      }
      // The box holds the program until someone closes it; it let the application name go
      // before it said so, so that a start meanwhile does not hand its files to it.
      QVERIFY(!host.process().waitForFinished(300));
      QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
          QStringLiteral("io.github.keyfade.PimbrelHost")));
    }
    QVERIFY2(output.contains("pimbrel-host: ") && output.contains(sentence), qPrintable(output));
  }

  // A file given at start-up that does not open: the window comes up all the same, serving,
  // and says which file and why.
  void startFileThatDoesNotOpen_data() {
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("not an image") << "unreadable"
                                  << "not-an-image.png: not an image of a known format";
    QTest::newRow("empty file") << "empty"
                                << "empty.png: the file is empty";
    QTest::newRow("missing") << "missing"
                             << "missing.png: ";
  }
  void startFileThatDoesNotOpen() {
    QFETCH(QString, cause);
    QFETCH(QString, sentence);
    host_.reset();
    const QString path = dir_.filePath(cause == "empty"     ? "empty.png"
                                       : cause == "missing" ? "missing.png"
                                                            : "not-an-image.png");
    if (cause != "missing") {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      if (cause != "empty") file.write("this is text");
    }
    // Started directly rather than through startHost(), whose failure message reads standard error
    // and could take away the very sentence awaited below.
    host_ = std::make_unique<HostProcess>(QStringList{path}, configHome());
    QVERIFY(host_->waitUntilServing());
    QString output;
    const QDeadlineTimer deadline(10000);
    while (!output.contains(sentence) && !deadline.hasExpired()) {
      host_->process().waitForReadyRead(100);
      output += QString::fromUtf8(host_->process().readAllStandardError());
    }
    QVERIFY2(output.contains("pimbrel-host: ") && output.contains(sentence), qPrintable(output));
    QVERIFY(host_->process().state() != QProcess::NotRunning);
    // The file gave no image, so the host serves an empty one, with 0 - 1 = -1 as its highest
    // column.
    const QDBusMessage width = Call(QStringLiteral("Pim_BufferWidth"));
    QCOMPARE(qdbus_cast<QDBusVariant>(width.arguments().value(0)).variant(), QVariant(-1));
  }

  // Without a display the host says so and exits 1, rather than Qt's abort.
  void noDisplay_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("sentence");
    // An empty platform or display means that the variable is left out of the environment, not set
    // to an empty string.
    QTest::newRow("nothing set") << ""
                                 << ""
                                 << "no display was found: neither DISPLAY nor WAYLAND_DISPLAY";
    QTest::newRow("xcb, no DISPLAY") << "xcb"
                                     << ""
                                     << "no display was found: QT_QPA_PLATFORM is xcb";
    QTest::newRow("a DISPLAY with no server") << "xcb"
                                              << ":97"
                                              << "no display was found: ";
  }
  void noDisplay() {
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, sentence);
    // A bare QProcess gives full control of the environment. It starts from a copy of the test's
    // own, so the bus address and library paths remain, and the three display variables are
    // removed before a row's values are put in.
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!platform.isEmpty()) environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!display.isEmpty()) environment.insert(QStringLiteral("DISPLAY"), display);
    host.setProcessEnvironment(environment);
    host.start(qEnvironmentVariable("KEYFADE_BINARY_DIR") + QStringLiteral("/bin/pimbrel-host"),
               {imagePath_});
    // A failed check returns at once, so this guard ends a host that is still running, for
    // instance one that waits instead of exiting.
    const auto end = qScopeGuard([&] {
      if (host.state() != QProcess::NotRunning) {
        host.kill();
        host.waitForFinished(5000);
      }
    });
    QVERIFY(host.waitForFinished(10000));
    // An abort would count as a crash exit, so this check together with exit code 1 shows that the
    // host ended by its own decision.
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 1);
    const QString output = QString::fromUtf8(host.readAllStandardError());
    QVERIFY2(output.startsWith("pimbrel-host: " + sentence), qPrintable(output));
    // "Reinstalling" is a word from Qt's own message about platform plugins that do not load;
    // finding it would mean that Qt had reported the failure in its own way as well.
    QVERIFY2(!output.contains("Reinstalling"), qPrintable(output));
  }

  // A second start while the first says that its own file did not open: the first takes
  // the second's file (it served the application object before it took the name, and its
  // message does not hold the event loop).
  void aSecondStartWhileTheFirstReportsItsFile() {
    host_.reset();
    const QString broken = dir_.filePath(QStringLiteral("broken.png"));
    {
      QFile file(broken);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("this is text");
    }
    const QString good = dir_.filePath(QStringLiteral("good.png"));
    QVERIFY(QImage(5, 4, QImage::Format_RGBA8888).save(good));
    // startHost() requires this host to serve even though its file is no image, so the second
    // start below finds it on the bus.
    startHost({broken});
    HostProcess second({good}, configHome());
    QVERIFY(second.process().waitForFinished(10000));
    QCOMPARE(second.process().exitCode(), 0);
    const QDeadlineTimer deadline(5000);
    int width = 0;
    do {
      QTest::qWait(20);
      // The first host begins with an empty image, so this gives -1 + 1 = 0 until the handed-over
      // file is open, and then 4 + 1 = 5.
      width = Call(QStringLiteral("Pim_BufferWidth"))
                  .arguments()
                  .value(0)
                  .value<QDBusVariant>()
                  .variant()
                  .toInt() +
              1;
    } while (width != 5 && !deadline.hasExpired());
    QCOMPARE(width, 5);
  }

  // A running host that does not answer: the second start says so in words.
  void aHostThatDoesNotAnswerIsNamedInWords() {
    host_.reset();
    // The name is this test's own, and this test answers nothing while it waits below.
    QDBusConnection other =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("silent"));
    const auto disconnect =
        qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("silent")); });
    // Holding the application name on the bus makes the new process believe that a host is
    // running, so it sends its file to the object registered below.
    QVERIFY(other.registerService(QStringLiteral("io.github.keyfade.PimbrelHost")));
    QObject silent;
    QVERIFY(other.registerObject(QStringLiteral("/io/github/keyfade/PimbrelHost"), &silent,
                                 QDBusConnection::ExportAllSlots));
    HostProcess second({imagePath_}, configHome());
    // This thread serves nothing meanwhile; the host, with no terminal, shows a box too.
    const QString sentence =
        QStringLiteral("pimbrel-host is already running, but it did not answer within 0.5 s");
    QString output;
    const QDeadlineTimer deadline(10000);
    while (!output.contains(sentence) && !deadline.hasExpired()) {
      // waitForReadyRead() blocks without running the event loop, so calls to the silent object
      // stay unanswered. Waiting with QTest::qWait() would serve them, and the second start would
      // get an answer after all.
      second.process().waitForReadyRead(100);
      output += QString::fromUtf8(second.process().readAllStandardError());
    }
    QVERIFY2(output.contains(sentence), qPrintable(output));
  }
};

// The classes with Q_OBJECT are defined in this .cpp file, so the moc output has to be included
// after them for their slots and test functions to be found.
QTEST_MAIN(HostBusTest)
#include "host_bus_test.moc"
