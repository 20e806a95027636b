/*
 * Tests the D-Bus client of the host against a ScriptedPeer that plays the host on the session
 * bus. A fixture test scripts how the peer answers a member, attaches, makes a call and checks
 * either the value or the thrown Failure. Pixel planes travel as memfd descriptors, so those tests
 * compare seals, inodes and bytes to tell a shared file from a copy. The peer must own its bus
 * name before Attach, and must have lost it before the next test starts. The last test stands
 * apart: it uses no peer and only reads the timeout variable.
 */
#include "platform/dbus/dbus_host_automation.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QTimer>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "platform/bus_names.h"
#include "platform/dbus/call_timeout.h"
#include "platform/dbus/dbus_types.h"
#include "platform/dbus/host_watcher.h"
#include "platform/failure.h"
#include "platform/memfd_plane.h"
#include "tests/platform/scripted_peer.h"

namespace keyfade {
namespace {

// Wraps a value so that it goes over the bus as a D-Bus variant. ReadNumber wants that wrapping: a
// bare 42 is refused as a type mismatch further down.
QVariant Variant(const QVariant& inner) { return QVariant::fromValue(QDBusVariant(inner)); }

// A plane reply from raw parts, for planes a well-behaved host would never send.
QVariant PlaneReply(std::uint32_t columns, std::uint32_t rows, int fd) {
  PlaneHandle handle;
  handle.columns = columns;
  handle.rows = rows;
  // giveFileDescriptor takes over the descriptor itself, whereas the QDBusUnixFileDescriptor
  // constructor used elsewhere duplicates it.
  handle.fd.giveFileDescriptor(fd);
  return QVariant::fromValue(handle);
}

// Makes a memfd holding `bytes` and returns its descriptor. MFD_ALLOW_SEALING is needed, since a
// memfd made without it refuses new seals. The checks are EXPECT rather than ASSERT because ASSERT
// cannot be used in a function that returns a value.
int SealedMemfd(const std::vector<std::uint8_t>& bytes, int seals) {
  const int fd = memfd_create("test-plane", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  EXPECT_GE(fd, 0);
  if (!bytes.empty()) {
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Sealing comes after writing, because F_SEAL_WRITE or F_SEAL_GROW would make the write above
  // fail.
  if (seals != 0) {
    EXPECT_EQ(fcntl(fd, F_ADD_SEALS, seals), 0);
  }
  return fd;
}

// Takes the length from fstat and reads with pread from offset 0, so neither the result nor the
// descriptor's file offset depends on earlier reads or writes.
std::vector<std::uint8_t> BytesOfFd(int fd) {
  struct stat info {};
  fstat(fd, &info);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  if (!bytes.empty()) {
    EXPECT_EQ(pread(fd, bytes.data(), bytes.size(), 0), info.st_size);
  }
  return bytes;
}

// Gives each test a fresh peer under the host's bus name. A test may drop the peer early to play a
// host that went away; TearDown copes with an empty pointer.
class DBusHostAutomationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    // The counter is static, so it goes on across tests and the peers are called peer-1, peer-2
    // and so on.
    peer = std::make_unique<ScriptedPeer>(QStringLiteral("peer-%1").arg(++serial));
    // Attach fails when nobody owns the name, so the test body must not start until the bus
    // reports an owner.
    ASSERT_TRUE(WaitFor([] {
      return QDBusConnection::sessionBus()
                 .interface()
                 ->serviceOwner(QString::fromLatin1(kHostInterface))
                 .value() != QString();
    }));
  }
  void TearDown() override {
    peer.reset();
    // The next test's peer can own the name only once the bus has seen this one leave.
    ASSERT_TRUE(WaitFor([] {
      return !QDBusConnection::sessionBus()
                  .interface()
                  ->isServiceRegistered(QString::fromLatin1(kHostInterface))
                  .value();
    }));
    // Some tests set a timeout of their own; left in the environment it would carry over to the
    // next test.
    qunsetenv("PIMBREL_CALL_TIMEOUT_MS");
  }

  std::unique_ptr<DBusHostAutomation> Attach() {
    return DBusHostAutomation::Attach(QDBusConnection::sessionBus());
  }

  // The failure that `call` throws; fails the test when it throws none.
  static Failure FailureOf(const std::function<void()>& call) {
    // Only Failure is caught; another exception goes on to GoogleTest. When nothing is thrown the
    // test is marked failed and a Failure numbered 0 is returned, so the caller can still read a
    // number from it.
    try {
      call();
    } catch (const Failure& failure) {
      return failure;
    }
    ADD_FAILURE() << "no failure";
    return Failure(0, QString());
  }

  std::unique_ptr<ScriptedPeer> peer;
};

// A number comes back inside a variant, a text as a bare string, and Invoke expects an empty
// answer.
TEST_F(DBusHostAutomationTest, AttachResolvesTheOwnerOnceAndCallsItByMember) {
  peer->Replies("Pim_BufferWidth", {Variant(41)});
  peer->Replies("Pim_WallpaperFilename", {QStringLiteral("/tmp/paper.png")});
  peer->Replies("pim_alphaon", {});
  const auto host = Attach();
  EXPECT_EQ(host->hostName(), peer->uniqueName());
  EXPECT_EQ(host->ReadNumber("Pim_BufferWidth"), 41);
  EXPECT_EQ(host->ReadText("Pim_WallpaperFilename"), QStringLiteral("/tmp/paper.png"));
  host->Invoke("pim_alphaon");
  // Exactly three calls, one for each member used: attaching sends the peer nothing that it
  // records.
  ASSERT_EQ(peer->calls().size(), 3u);
  for (const QDBusMessage& call : peer->calls()) {
    EXPECT_EQ(call.path(), QString::fromLatin1(kHostObjectPath));
    EXPECT_EQ(call.interface(), QString::fromLatin1(kHostInterface));
  }
  EXPECT_EQ(host->callsInProgress(), 0);
}

// With the name released there is no owner to resolve, so Attach itself throws, and the
// description has to name the service that was looked for.
TEST_F(DBusHostAutomationTest, AttachWithoutAHostIsFailure429) {
  peer.reset();
  ASSERT_TRUE(WaitFor([] {
    return !QDBusConnection::sessionBus()
                .interface()
                ->isServiceRegistered(QString::fromLatin1(kHostInterface))
                .value();
  }));
  const Failure failure = FailureOf([this] { Attach(); });
  EXPECT_EQ(failure.number(), failure::kNoHost);
  EXPECT_TRUE(failure.description().contains(QLatin1String(kHostServiceName)));
}

// A host that restarts gets a new unique name; the old attachment never reaches it.
TEST_F(DBusHostAutomationTest, CallsGoToTheUniqueNameResolvedAtAttach) {
  const auto host = Attach();
  peer.reset();
  ASSERT_TRUE(WaitFor([] {
    return !QDBusConnection::sessionBus()
                .interface()
                ->isServiceRegistered(QString::fromLatin1(kHostInterface))
                .value();
  }));
  ScriptedPeer successor(QStringLiteral("successor"));
  // The successor would answer this member, so a call that wrongly reached it would succeed and
  // FailureOf would fail the test.
  successor.Replies("pim_alphaon", {});
  const Failure failure = FailureOf([&] { host->Invoke("pim_alphaon"); });
  EXPECT_EQ(failure.number(), failure::kPeerGone);
  EXPECT_TRUE(successor.calls().empty());
}

// Whole numbers of each width must fit a signed 32 bit int, and doubles are rounded before the
// range check. Booleans, texts, arrays and nested variants are refused, not converted.
TEST_F(DBusHostAutomationTest, NumbersConvertFromEveryWholeTypeAndDoubles) {
  struct Case {
    const char* name;
    QVariant value;
    int expected;  // the number, or the failure number when `fails`
    bool fails = false;
  };
  // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. So 2147483647.5 becomes
  // 2147483648, one above the largest int, and overflows, just as the unsigned 2147483648 does.
  const Case cases[] = {
      {"byte", QVariant::fromValue<uchar>(200), 200},
      {"int16", QVariant::fromValue<short>(-5), -5},
      {"uint16", QVariant::fromValue<ushort>(65535), 65535},
      {"int32 lowest", std::numeric_limits<std::int32_t>::min(),
       std::numeric_limits<std::int32_t>::min()},
      {"uint32 in range", QVariant::fromValue<uint>(2147483647u), 2147483647},
      {"uint32 over", QVariant::fromValue<uint>(2147483648u), failure::kOverflow, true},
      {"int64 in range", QVariant::fromValue<qlonglong>(-7), -7},
      {"int64 over", QVariant::fromValue<qlonglong>(1LL << 31), failure::kOverflow, true},
      {"uint64 over", QVariant::fromValue<qulonglong>(~0ULL), failure::kOverflow, true},
      {"double half to even, down", 2.5, 2},
      {"double half to even, up", 3.5, 4},
      {"double minus half", -0.5, 0},
      {"double fraction", 7.4999, 7},
      {"double over", 2147483647.5, failure::kOverflow, true},
      {"double not a number", std::numeric_limits<double>::quiet_NaN(), failure::kOverflow, true},
      {"boolean", true, failure::kTypeMismatch, true},
      {"text", QStringLiteral("12"), failure::kTypeMismatch, true},
      {"array", QStringList{QStringLiteral("1")}, failure::kTypeMismatch, true},
      {"variant in a variant", Variant(3), failure::kTypeMismatch, true},
  };
  const auto host = Attach();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripting the member again replaces its earlier answer, so one attachment serves all the
    // cases.
    peer->Replies("Pim_BufferHeight", {Variant(c.value)});
    if (c.fails) {
      const Failure failure = FailureOf([&] { host->ReadNumber("Pim_BufferHeight"); });
      EXPECT_EQ(failure.number(), c.expected);
      // The member's name opens the description, so a message shows which call went wrong.
      EXPECT_TRUE(failure.description().startsWith("Pim_BufferHeight"))
          << failure.text().toStdString();
    } else {
      EXPECT_EQ(host->ReadNumber("Pim_BufferHeight"), c.expected);
    }
  }
}

// Covers a value missing its variant, a text in place of a plane, and a reply with no arguments at
// all. Each must end in a Failure, not in a default value.
TEST_F(DBusHostAutomationTest, AnAnswerOfTheWrongSignatureIsATypeMismatch) {
  peer->Replies("Pim_BufferHeight", {42});  // a bare int, not a variant
  peer->Replies("Pim_GetRBuffer", {QStringLiteral("plane")});
  peer->Replies("Pim_WallpaperFilename", {});
  const auto host = Attach();
  EXPECT_EQ(FailureOf([&] { host->ReadNumber("Pim_BufferHeight"); }).number(),
            failure::kTypeMismatch);
  EXPECT_EQ(FailureOf([&] { host->FetchPlane("Pim_GetRBuffer", 1, 1); }).number(),
            failure::kTypeMismatch);
  EXPECT_EQ(FailureOf([&] { host->ReadText("Pim_WallpaperFilename"); }).number(),
            failure::kTypeMismatch);
}

TEST_F(DBusHostAutomationTest, FetchedPlanesThatTheHostCanRewriteAreCopiedOutOfItsMemfd) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6};
  int hostFd = -1;
  peer->On("Pim_GetRBuffer", [&](const QDBusMessage& call, const QDBusConnection& connection) {
    // F_SEAL_WRITE is left out, so the size is fixed but the contents can still change. That is
    // the case in which the client has to copy. F_SEAL_SEAL stops the missing seal from being
    // added later.
    hostFd = SealedMemfd(bytes, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    // The constructor duplicates the descriptor, so hostFd stays the test's own, to write through
    // below and then close.
    PlaneHandle handle{3, 2, QDBusUnixFileDescriptor(hostFd)};
    connection.send(call.createReply(QVariant::fromValue(handle)));
  });
  // An empty plane may keep one of its sizes: 0 by 5 holds no bytes but must still report five
  // rows.
  peer->Replies("Pim_GetGBuffer", {PlaneReply(0, 0, SealedMemfd({}, F_SEAL_SHRINK | F_SEAL_GROW))});
  peer->Replies("Pim_GetBBuffer", {PlaneReply(0, 5, SealedMemfd({}, F_SEAL_SHRINK | F_SEAL_GROW))});
  const auto host = Attach();

  ChannelPlane plane = host->FetchPlane("Pim_GetRBuffer", 3, 2);
  ASSERT_EQ(plane.columns(), 3u);
  ASSERT_EQ(plane.rows(), 2u);
  EXPECT_EQ(std::vector<std::uint8_t>(plane.data(), plane.data() + plane.size()), bytes);
  // The host rewriting its memfd afterwards changes nothing of ours.
  const std::uint8_t other = 99;
  // The write has to succeed, or the next check would prove nothing about the copy.
  ASSERT_EQ(pwrite(hostFd, &other, 1, 0), 1);
  EXPECT_EQ(plane.at(0, 0), 1);
  close(hostFd);

  EXPECT_TRUE(host->FetchPlane("Pim_GetGBuffer", 0, 0).empty());
  const ChannelPlane noColumns = host->FetchPlane("Pim_GetBBuffer", 0, 5);
  EXPECT_EQ(noColumns.rows(), 5u);
  EXPECT_TRUE(noColumns.empty());
}

// Once F_SEAL_WRITE is set the bytes cannot change, so the client may use the host's file
// directly. Equal inode numbers show that it is the same file and not a copy with equal bytes.
TEST_F(DBusHostAutomationTest, PlanesSealedAgainstWritingAreKeptReadOnlyAndShared) {
  const std::vector<std::uint8_t> bytes = {9, 8, 7, 6, 5, 4};
  const int hostFd = SealedMemfd(bytes, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  struct stat hostFile {};
  ASSERT_EQ(fstat(hostFd, &hostFile), 0);
  peer->Replies("Pim_GetRBuffer", {PlaneReply(3, 2, hostFd)});
  const auto host = Attach();

  const ChannelPlane plane = host->FetchPlane("Pim_GetRBuffer", 3, 2);
  EXPECT_TRUE(IsReadOnlyPlane(plane));
  EXPECT_EQ(std::vector<std::uint8_t>(plane.data(), plane.data() + plane.size()), bytes);
  const std::uint8_t other = 99;
  // The write seal binds every descriptor of the file, including the one that created it.
  EXPECT_EQ(pwrite(hostFd, &other, 1, 0), -1);  // nobody can change it, the host neither

  const auto inodeOf = [](const ChannelPlane& p) {
    struct stat info {};
    fstat(MemfdOf(p), &info);
    return info.st_ino;
  };
  EXPECT_EQ(inodeOf(plane), hostFile.st_ino);
  // A kept copy shares the file; a writable one is a memfd of the program's own.
  const ChannelPlane kept = KeptCopyOf(plane);
  EXPECT_TRUE(IsReadOnlyPlane(kept));
  EXPECT_EQ(inodeOf(kept), hostFile.st_ino);
  // The write that follows would be impossible on the sealed file, so this copy needs a file of
  // its own; the original and the kept copy must not change with it.
  ChannelPlane writable = WritableCopyOf(plane);
  EXPECT_FALSE(IsReadOnlyPlane(writable));
  EXPECT_NE(inodeOf(writable), hostFile.st_ino);
  writable.at(0, 0) = 1;
  EXPECT_EQ(plane.at(0, 0), 9);
  EXPECT_EQ(std::vector<std::uint8_t>(kept.data(), kept.data() + kept.size()), bytes);
  close(hostFd);
}

// A plane is accepted only from a memfd whose size is sealed both ways and equals columns times
// rows. Without both seals the length could change after it was checked.
TEST_F(DBusHostAutomationTest, PlanesThatAreNotSealedMemfdsOfTheirSizeAreRefused) {
  const std::vector<std::uint8_t> six(6, 7);
  constexpr int kSizeSeals = F_SEAL_SHRINK | F_SEAL_GROW;
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  // Only the read end is kept. A pipe is a valid descriptor but has neither seals nor a file size
  // to check.
  close(pipeFds[1]);
  struct Case {
    const char* name;
    QVariant reply;
    // These defaults serve most rows; a row names its own sizes or failure number only where they
    // differ.
    std::uint32_t columns = 3, rows = 2;  // what the caller expects
    int number = failure::kBadPlane;
  };
  // 3 by 2 needs six bytes, so five and seven are both refused. 65536 times 65536 is 2 to the
  // 32nd, which is 0 in 32 bits and would match the empty memfd if the product were not taken in a
  // wider type. 2 by 3 also makes six, so only comparing the columns and rows themselves can
  // refuse it.
  const Case cases[] = {
      {"an unsealed memfd", PlaneReply(3, 2, SealedMemfd(six, 0))},
      {"sealed against shrinking only", PlaneReply(3, 2, SealedMemfd(six, F_SEAL_SHRINK))},
      {"a memfd one byte short", PlaneReply(3, 2, SealedMemfd({1, 2, 3, 4, 5}, kSizeSeals))},
      {"a memfd one byte long", PlaneReply(3, 2, SealedMemfd({1, 2, 3, 4, 5, 6, 7}, kSizeSeals))},
      {"sizes whose product wraps 32 bits", PlaneReply(65536, 65536, SealedMemfd({}, kSizeSeals)),
       65536, 65536},
      {"a pipe", PlaneReply(3, 2, pipeFds[0])},
      // Refused from the sizes alone, before the descriptor is looked at: a peer cannot make
      // us copy a plane larger than the image.
      {"another size than the image's", PlaneReply(2, 3, pipeFds[0]), 3, 2,
       failure::kSubscriptOutOfRange},
  };
  const auto host = Attach();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer->Replies("Pim_GetABuffer", {c.reply});
    const Failure failure =
        FailureOf([&] { host->FetchPlane("Pim_GetABuffer", c.columns, c.rows); });
    EXPECT_EQ(failure.number(), c.number);
    EXPECT_TRUE(failure.description().startsWith("Pim_GetABuffer")) << failure.text().toStdString();
  }
}

// A plane in our own memfd goes as that very file (no copy); any other plane as a sealed copy.
TEST_F(DBusHostAutomationTest, SentPlanesGoAsTheirOwnMemfdOrAsASealedCopy) {
  struct Received {
    std::uint32_t columns = 0, rows = 0;
    ino_t inode = 0;
    int seals = 0;
    std::vector<std::uint8_t> bytes;
  } received;
  // Everything is read inside the handler, because the received descriptor belongs to `handle` and
  // is closed when that goes out of scope.
  peer->On("Pim_Setabuffer", [&](const QDBusMessage& call, const QDBusConnection& connection) {
    const PlaneHandle handle = qdbus_cast<PlaneHandle>(call.arguments().constFirst());
    struct stat info {};
    fstat(handle.fd.fileDescriptor(), &info);
    received = {handle.columns, handle.rows, info.st_ino,
                fcntl(handle.fd.fileDescriptor(), F_GET_SEALS),
                BytesOfFd(handle.fd.fileDescriptor())};
    connection.send(call.createReply());
  });
  const auto host = Attach();

  ChannelPlane shared = NewMemfdPlane(4, 2);
  for (std::size_t i = 0; i < shared.size(); ++i)
    shared.data()[i] = static_cast<std::uint8_t>(i * 3);
  host->SendPlane("Pim_Setabuffer", shared);
  struct stat own {};
  fstat(MemfdOf(shared), &own);
  // The same inode on both sides shows that the plane's own file was passed and its bytes were not
  // copied.
  EXPECT_EQ(received.inode, own.st_ino);
  EXPECT_EQ(received.columns, 4u);
  EXPECT_EQ(received.rows, 2u);
  EXPECT_EQ(received.bytes,
            std::vector<std::uint8_t>(shared.data(), shared.data() + shared.size()));

  // This plane is made without NewMemfdPlane, so it must arrive in a different file. Only its last
  // byte is set, hence the expected 0, 0, 200.
  ChannelPlane heap(3, 1);
  heap.at(2, 0) = 200;
  host->SendPlane("Pim_Setabuffer", heap);
  EXPECT_NE(received.inode, own.st_ino);
  // The mask ignores additional seals; the three named here must all be present on the copy.
  EXPECT_EQ(received.seals & (F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE),
            F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
  EXPECT_EQ(received.bytes, (std::vector<std::uint8_t>{0, 0, 200}));
}

TEST_F(DBusHostAutomationTest, SendFormObjectPassesTheReferenceAndModeAndReturnsWhatComesBack) {
  const ObjectRef panel{QDBusConnection::sessionBus().baseService(),
                        QString::fromLatin1(kPanelPath)};
  // It differs from `panel`, so returning the argument instead of the host's answer would fail the
  // test.
  const ObjectRef back{QStringLiteral(":1.1"), QStringLiteral("/Elsewhere")};
  peer->Replies("Pim_SendFormObject", {QVariant::fromValue(back)});
  const auto host = Attach();
  EXPECT_EQ(host->SendFormObject(panel, 0), back);
  const QDBusMessage& call = peer->calls().back();
  // A struct of string and object path, then a 16 bit integer. D-Bus does not convert between
  // integer widths, so the mode must go out as a short and not as an int.
  EXPECT_EQ(call.signature(), QStringLiteral("(so)n"));
  EXPECT_EQ(qdbus_cast<ObjectRef>(call.arguments().at(0)), panel);
  EXPECT_EQ(call.arguments().at(1).value<short>(), 0);
}

// Maps the error name of a reply to a failure number. The standard names fall into three groups:
// no such member, timed out and peer gone.
TEST_F(DBusHostAutomationTest, ErrorRepliesKeepTheirMeaning) {
  struct Case {
    const char* errorName;
    const char* text;
    int number;
    const char* description;  // contained in the failure's description
  };
  // Under kFailedErrorName a leading number is taken from the text, so "481: Invalid picture"
  // becomes failure 481. Without a number it is kCallFailed, as is an unknown name, whose
  // description then joins name and text.
  const Case cases[] = {
      {"org.freedesktop.DBus.Error.UnknownMethod", "no such member", failure::kNoSuchMember,
       "UnknownMethod"},
      {"org.freedesktop.DBus.Error.UnknownObject", "no object", failure::kNoSuchMember,
       "UnknownObject"},
      {"org.freedesktop.DBus.Error.UnknownInterface", "no iface", failure::kNoSuchMember,
       "UnknownInterface"},
      {"org.freedesktop.DBus.Error.NoReply", "late", failure::kCallTimedOut, "NoReply"},
      {"org.freedesktop.DBus.Error.Timeout", "late", failure::kCallTimedOut, "Timeout"},
      {"org.freedesktop.DBus.Error.ServiceUnknown", "gone", failure::kPeerGone, "ServiceUnknown"},
      {"org.freedesktop.DBus.Error.NameHasNoOwner", "gone", failure::kPeerGone, "NameHasNoOwner"},
      {"org.freedesktop.DBus.Error.Disconnected", "gone", failure::kPeerGone, "Disconnected"},
      {kFailedErrorName, "481: Invalid picture", 481, "Invalid picture"},
      {kFailedErrorName, "no number here", failure::kCallFailed, "no number here"},
      {"org.example.Odd", "odd", failure::kCallFailed, "org.example.Odd: odd"},
  };
  const auto host = Attach();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errorName);
    peer->Fails("Pim_Refresh", c.errorName, c.text);
    const Failure failure = FailureOf([&] { host->Invoke("Pim_Refresh"); });
    EXPECT_EQ(failure.number(), c.number);
    EXPECT_TRUE(failure.description().contains(QLatin1String(c.description)))
        << failure.text().toStdString();
  }
  // A member the host lacks altogether.
  EXPECT_EQ(FailureOf([&] { host->Invoke("Pim_Nothing"); }).number(), failure::kNoSuchMember);
}

// Bounds, not speed: a host that never answers gives a failure at the set timeout, and
// Pim_SendFormObject waits three times as long.
TEST_F(DBusHostAutomationTest, AHostThatDoesNotAnswerTimesOut) {
  qputenv("PIMBREL_CALL_TIMEOUT_MS", "400");
  peer->Ignores("Pim_Refresh");
  // Declared outside the handler because the timer builds the reply from it long after the handler
  // has returned.
  QDBusMessage pending;
  peer->On("Pim_SendFormObject", [&](const QDBusMessage& call, const QDBusConnection&) {
    pending = call;
    // Answers after twice the base timeout: too late for any other call, in time for this one.
    QTimer::singleShot(
        800, [&] { peer->connection().send(pending.createReply(pending.arguments().at(0))); });
  });
  // The base timeout is 400 ms here, which gives Pim_SendFormObject 1200 ms; its answer after 800
  // ms falls between the two.
  const auto host = Attach();

  QElapsedTimer clock;
  clock.start();
  const Failure failure = FailureOf([&] { host->Invoke("Pim_Refresh"); });
  EXPECT_EQ(failure.number(), failure::kCallTimedOut);
  // The filter's own deadline ended the wait, not the bus library's later one.
  EXPECT_TRUE(failure.description().contains(QLatin1String("no answer within 400 ms")))
      << failure.text().toStdString();
  // The lower bound shows that the call really waited, and lies below 400 to leave room for timer
  // inaccuracy. The upper bound is wide, so a slow machine does not fail the test.
  EXPECT_GE(clock.elapsed(), 300);
  EXPECT_LT(clock.elapsed(), 5000);

  const ObjectRef panel{QStringLiteral(":1.2"), QString::fromLatin1(kPanelPath)};
  // The handler sends back the call's first argument, so getting `panel` proves that the late
  // answer was accepted.
  EXPECT_EQ(host->SendFormObject(panel, 0), panel);
}

TEST_F(DBusHostAutomationTest, AHostThatLeavesFailsTheNextCallAndIsSeenGone) {
  peer->Replies("pim_alphaon", {});
  const auto host = Attach();
  // Watches the unique name that the attachment resolved, on the same connection.
  HostWatcher watcher(host->connection(), host->hostName());
  int gone = 0;
  QObject::connect(&watcher, &HostWatcher::gone, [&] { ++gone; });
  host->Invoke("pim_alphaon");
  peer->Leave();
  // The departure arrives as a bus signal, so the event loop has to run before the count can
  // change.
  EXPECT_TRUE(WaitFor([&] { return gone == 1; }));
  EXPECT_TRUE(watcher.hostGone());
  EXPECT_EQ(FailureOf([&] { host->Invoke("pim_alphaon"); }).number(), failure::kPeerGone);
  // The failed call must not announce the departure a second time.
  EXPECT_EQ(gone, 1);
}

// The host leaving ends every wait under way, nested ones too, and fails every later call
// without sending it. The timeout is far away: only the departure can end these waits.
TEST_F(DBusHostAutomationTest, AHostThatLeavesEndsEveryWaitAtOnce) {
  qputenv("PIMBREL_CALL_TIMEOUT_MS", "600000");
  peer->Ignores("Pim_Refresh");
  peer->Ignores("pim_initmarquee");
  peer->Replies("pim_alphaon", {});
  const auto host = Attach();
  // Filled in from a timer callback; it stays empty if the nested call never ran, which the ASSERT
  // below checks before the value is read.
  std::optional<Failure> inner;
  int depthSeen = 0;
  // The outer call waits in an event loop, so this timer fires during it and starts a second call.
  // While that one waits, the inner timer sees a depth of 2 and reports the host gone. The nested
  // wait has to unwind before the outer one can return.
  QTimer::singleShot(20, [&] {
    QTimer::singleShot(20, [&] {
      depthSeen = host->callsInProgress();
      // The peer itself stays on the bus. It could still receive a call, which is what lets the
      // count below show that none was sent.
      host->HostGone();
    });
    inner = FailureOf([&] { host->Invoke("pim_initmarquee"); });
  });
  const Failure outer = FailureOf([&] { host->Invoke("Pim_Refresh"); });
  EXPECT_EQ(depthSeen, 2);
  ASSERT_TRUE(inner.has_value());
  EXPECT_EQ(inner->number(), failure::kPeerGone);
  EXPECT_EQ(outer.number(), failure::kPeerGone);
  EXPECT_EQ(host->callsInProgress(), 0);
  const std::size_t sent = peer->calls().size();
  EXPECT_EQ(FailureOf([&] { host->Invoke("pim_alphaon"); }).number(), failure::kPeerGone);
  // The condition never holds, so this merely lets the event loop run for a while; a call sent by
  // mistake would have time to arrive and be counted.
  WaitFor([] { return false; }, 100);
  EXPECT_EQ(peer->calls().size(), sent);
}

// Both programs read the variable with this one function.
TEST(BaseCallTimeout, TakesADecimalWholeNumberFrom1To10To8AndIgnoresAnythingElse) {
  struct Case {
    const char* value;  // nullptr: unset
    int expected;
  };
  // Spaces around the number are accepted but a plus sign is not. "010" is read as decimal 10, not
  // as octal 8, and the longest value would not fit in 64 bits either.
  const Case cases[] = {
      {nullptr, 10000},
      {"", 10000},
      {"0", 10000},
      {"-5", 10000},
      {"0x10", 10000},
      {" 500 ", 500},
      {"250", 250},
      {"+40", 10000},
      {"1.5", 10000},
      {"abc", 10000},
      {"100000000", 100000000},
      {"100000001", 10000},
      {"99999999999999999999", 10000},
      {"010", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    if (c.value == nullptr) {
      // An unset variable and an empty one are different states of the environment, so each has
      // its own case.
      qunsetenv("PIMBREL_CALL_TIMEOUT_MS");
    } else {
      qputenv("PIMBREL_CALL_TIMEOUT_MS", c.value);
    }
    EXPECT_EQ(BaseCallTimeoutMs(), c.expected);
  }
  // This test does not use the fixture, so no TearDown clears the variable after the last case.
  qunsetenv("PIMBREL_CALL_TIMEOUT_MS");
}

}  // namespace
}  // namespace keyfade
