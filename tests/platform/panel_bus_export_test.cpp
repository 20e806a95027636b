/*
 * Drives a PanelBusExport over a real session bus with two extra connections, one standing for the
 * host and one for a stranger. The fixture exports a RecordingPanel on the default session
 * connection and tells the export the host's unique name. Call then sends a method call from a
 * chosen connection to the panel's path, and the tests compare the reply with what the panel
 * recorded. Together they cover who may call, which members and arguments are accepted, how
 * failures travel back, and which window references resolve.
 */
#include "platform/dbus/panel_bus_export.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QXmlStreamReader>
#include <memory>
#include <optional>
#include <vector>

#include "platform/bus_names.h"
#include "platform/dbus/bounded_call.h"
#include "platform/dbus/dbus_types.h"
#include "platform/dbus/interface_xml.h"
#include "platform/failure.h"

namespace keyfade {
namespace {

// Records every operation and the window it was given; throws on command.
class RecordingPanel final : public QObject, public PanelOperations {
 public:
  QStringList calls;
  // The window last received by either operation that takes one; tests clear it themselves between
  // calls.
  QObject* window = nullptr;
  // When set, makes the next recorded operation throw this failure, once.
  std::optional<Failure> failNext;

  void Show() override { Record("Show"); }
  void DoChange() override { Record("DoChange"); }
  void Draw_Pattern(QObject* surface) override {
    window = surface;
    Record("Draw_Pattern");
  }
  void doscale() override { Record("doscale"); }
  void Check1_Click() override { Record("Check1_Click"); }
  void HProp1_Change() override { Record("HProp1_Change"); }
  void HProp2_Change() override { Record("HProp2_Change"); }
  void HProp3_Change() override { Record("HProp3_Change"); }
  void HProp4_Change() override { Record("HProp4_Change"); }
  void Picture1_Paint() override { Record("Picture1_Paint"); }
  void PrefsCallback(QObject* target) override {
    window = target;
    Record("PrefsCallback");
  }

 private:
  // The call is noted before the throw, so an operation that fails still appears in calls.
  // failNext is cleared first, because nothing after the throw would run and the following call
  // would fail too.
  void Record(const char* member) {
    calls << QLatin1String(member);
    if (failNext) {
      const Failure failure = *failNext;
      failNext.reset();
      throw failure;
    }
  }
};

class PanelBusExportTest : public ::testing::Test {
 protected:
  // The serial gives each test its own connection names, since connectToBus returns the existing
  // connection when a name is already in use. The host has to be connected before the export is
  // built, as its unique name is an argument of the constructor.
  void SetUp() override {
    static int serial = 0;
    ++serial;
    hostName = QStringLiteral("export-host-%1").arg(serial);
    strangerName = QStringLiteral("export-stranger-%1").arg(serial);
    host.emplace(QDBusConnection::connectToBus(QDBusConnection::SessionBus, hostName));
    stranger.emplace(QDBusConnection::connectToBus(QDBusConnection::SessionBus, strangerName));
    exported = std::make_unique<PanelBusExport>(QDBusConnection::sessionBus(), host->baseService(),
                                                panel, &panel);
    reference = exported->Export();
  }
  // The export goes first, while the bus connections are still there. The optionals are emptied
  // before disconnectFromBus because a connection closes only when its last copy is gone.
  void TearDown() override {
    exported.reset();
    host.reset();
    stranger.reset();
    QDBusConnection::disconnectFromBus(hostName);
    QDBusConnection::disconnectFromBus(strangerName);
  }

  // Sends to the unique name of the default session connection, where the panel is exported, and
  // waits at most 5000 ms. The interface can be replaced, or left empty to send a call that names
  // none.
  static QDBusMessage Call(const QDBusConnection& from, const QString& member,
                           const QVariantList& arguments = {},
                           const QString& interface = QString::fromLatin1(kPanelInterface)) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
                                       QString::fromLatin1(kPanelPath), interface, member);
    message.setArguments(arguments);
    return CallWithin(from, message, 5000);
  }

  // Declared ahead of the export, which is given this object, so that it's also destroyed after
  // it.
  RecordingPanel panel;
  QString hostName, strangerName;
  std::optional<QDBusConnection> host, stranger;
  std::unique_ptr<PanelBusExport> exported;
  ObjectRef reference;
};

TEST_F(PanelBusExportTest, ExportNamesThePanelByTheFiltersUniqueName) {
  EXPECT_EQ(reference.busName, QDBusConnection::sessionBus().baseService());
  EXPECT_EQ(reference.path, QString::fromLatin1(kPanelPath));
  EXPECT_EQ(exported->windows().Resolve(reference), &panel);
}

TEST_F(PanelBusExportTest, TheHostReachesEveryOperationByName) {
  // The two operations that take a window are missing here, because these calls carry no
  // arguments. The order matters, as the recorded calls are compared with this list as a whole.
  const QStringList plain = {"Show",          "DoChange",      "doscale",
                             "Check1_Click",  "HProp1_Change", "HProp2_Change",
                             "HProp3_Change", "HProp4_Change", "Picture1_Paint"};
  for (const QString& member : plain) {
    const QDBusMessage reply = Call(*host, member);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << member.toStdString() << reply.errorMessage().toStdString();
  }
  EXPECT_EQ(panel.calls, plain);
}

// Every method that the interface description gives the panel, called as the description
// declares it: a member that the description has and the panel does not serve shows here.
TEST_F(PanelBusExportTest, EveryMethodOfTheDescriptionIsServed) {
  // If the variable is unset the path begins at /platform, and the assertion below prints the name
  // that was tried.
  QFile file(QString::fromLocal8Bit(qgetenv("KEYFADE_SOURCE_DIR")) +
             QStringLiteral("/platform/pimbrel.xml"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  struct Method {
    QString name;
    QStringList types;  // of the in arguments, in order
  };
  std::vector<Method> methods;
  bool inPanel = false;
  QXmlStreamReader reader(&file);
  while (!reader.atEnd()) {
    reader.readNext();
    const auto name = reader.name();
    // Reads from the element the reader stands on now, so it's only meaningful within this turn of
    // the loop. A missing attribute gives an empty string.
    const auto attribute = [&](const char* key) {
      return reader.attributes().value(QLatin1String(key)).toString();
    };
    if (name == QLatin1String("interface")) {
      // The end tag of an interface lands here too and sets the flag to false, so methods of other
      // interfaces in the description are skipped.
      inPanel = reader.isStartElement() && attribute("name") == QLatin1String(kPanelInterface);
    } else if (inPanel && reader.isStartElement() && name == QLatin1String("method")) {
      methods.push_back({attribute("name"), {}});
    } else if (inPanel && reader.isStartElement() && name == QLatin1String("arg") &&
               attribute("direction") != QLatin1String("out")) {
      methods.back().types << attribute("type");
    }
  }
  // A reader that hits malformed XML also reports atEnd, so without this check a cut-off
  // description would pass as a short one.
  ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  ASSERT_FALSE(methods.empty()) << "no method of " << kPanelInterface << " in the description";

  QStringList called;
  for (const Method& method : methods) {
    SCOPED_TRACE(method.name.toStdString());
    QVariantList arguments;
    for (const QString& type : method.types) {
      // Window references are the only arguments the panel takes; the panel's own is valid.
      ASSERT_EQ(type, QStringLiteral("(so)")) << "no test argument for type " << type.toStdString();
      arguments << QVariant::fromValue(reference);
    }
    // A member the panel lacks comes back as failure 438 (no such member) or UnknownMethod.
    const QDBusMessage reply = Call(*host, method.name, arguments);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << reply.errorName().toStdString() << " " << reply.errorMessage().toStdString();
    called << method.name;
  }
  // Comparing the joined names checks order and number as well: each call must have reached the
  // operation of the same name exactly once.
  EXPECT_EQ(panel.calls.join(u' ').toStdString(), called.join(u' ').toStdString());
}

// "Nothing" is no member of the panel, yet it must give AccessDenied and not failure 438. The
// caller is therefore judged before the member is looked up, and a stranger can't learn which
// members exist.
TEST_F(PanelBusExportTest, AStrangerIsRefusedAndChangesNothing) {
  for (const char* member : {"Show", "DoChange", "PrefsCallback", "Nothing"}) {
    SCOPED_TRACE(member);
    // PrefsCallback gets a valid window, so its refusal can't be put down to wrong arguments.
    const QVariantList arguments = QLatin1String(member) == QLatin1String("PrefsCallback")
                                       ? QVariantList{QVariant::fromValue(reference)}
                                       : QVariantList{};
    const QDBusMessage reply = Call(*stranger, member, arguments);
    EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
  }
  // Also with no interface named.
  EXPECT_EQ(Call(*stranger, "Show", {}, QString()).errorName(),
            QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
  EXPECT_TRUE(panel.calls.isEmpty());
  // Introspection answers anyone, from the one interface description.
  QDBusMessage introspect = QDBusMessage::createMethodCall(
      QDBusConnection::sessionBus().baseService(), QString::fromLatin1(kPanelPath),
      QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
  const QDBusMessage xml = CallWithin(*stranger, introspect, 5000);
  ASSERT_EQ(xml.type(), QDBusMessage::ReplyMessage) << xml.errorMessage().toStdString();
  // The reply may hold other interfaces around this one, hence contains. Trimming removes the
  // outer white space, which may differ where the element is embedded.
  EXPECT_TRUE(xml.arguments().constFirst().toString().contains(
      InterfaceElement(kPanelInterface).trimmed()));
}

// The default session connection is the exporter's own; it isn't the host named to the
// constructor, but its calls are served too.
TEST_F(PanelBusExportTest, TheFilterItselfMayCall) {
  EXPECT_EQ(Call(QDBusConnection::sessionBus(), "DoChange").type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(panel.calls, QStringList{"DoChange"});
}

TEST_F(PanelBusExportTest, AFailureOfAnOperationGoesBackWithItsNumber) {
  panel.failNext = Failure(failure::kInvalidProperty, QStringLiteral("Invalid property value"));
  const QDBusMessage reply = Call(*host, "HProp1_Change");
  EXPECT_EQ(reply.errorName(), QString::fromLatin1(kFailedErrorName));
  // The failure's number comes first in the message, then a colon and a space, then its text: 380
  // with "Invalid property value" gives the string expected here.
  EXPECT_EQ(reply.errorMessage(), QStringLiteral("380: Invalid property value"));
  // The next call is served as usual.
  EXPECT_EQ(Call(*host, "HProp1_Change").type(), QDBusMessage::ReplyMessage);
}

TEST_F(PanelBusExportTest, WindowReferencesResolveOnlyToTheFiltersRegisteredWindows) {
  QObject other;
  // Gives the tests a second valid window, so that resolving must pick the right object and not
  // simply return the panel.
  exported->windows().Register(QStringLiteral("/Keyfade_Window/1"), &other);
  const QString own = reference.busName;
  struct Case {
    const char* name;
    ObjectRef ref;
    QObject* expected;  // nullptr: failure 1006
  };
  // Both halves of a reference count. The right path under the host's name, a well-known name or
  // an empty name must fail just like an unknown path under the filter's own name.
  const Case cases[] = {
      {"the panel itself", reference, &panel},
      {"another registered window", {own, "/Keyfade_Window/1"}, &other},
      {"an unregistered window number", {own, "/Keyfade_Window/2"}, nullptr},
      {"a path of the filter that is no window", {own, "/Pimbrel_Class"}, nullptr},
      {"the host's name with the panel's path", {host->baseService(), kPanelPath}, nullptr},
      {"a well-known name", {kHostServiceName, kPanelPath}, nullptr},
      {"an empty name", {"", kPanelPath}, nullptr},
  };
  for (const char* member : {"PrefsCallback", "Draw_Pattern"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(member) + ": " + c.name);
      // Each case starts from an empty record, so a window left by an earlier case can't satisfy
      // the check.
      panel.calls.clear();
      panel.window = nullptr;
      const QDBusMessage reply = Call(*host, member, {QVariant::fromValue(c.ref)});
      if (c.expected != nullptr) {
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(panel.window, c.expected);
      } else {
        EXPECT_EQ(reply.errorName(), QString::fromLatin1(kFailedErrorName));
        EXPECT_TRUE(reply.errorMessage().startsWith("1006: "))
            << reply.errorMessage().toStdString();
        // The reference is resolved before the operation starts, so a bad one never reaches the
        // panel.
        EXPECT_TRUE(panel.calls.isEmpty());
      }
    }
  }
}

TEST_F(PanelBusExportTest, DestroyedWindowsAndBadPathsNameNoWindow) {
  auto gone = std::make_unique<QObject>();
  exported->windows().Register(QStringLiteral("/Keyfade_Window/3"), gone.get());
  gone.reset();
  // The path was registered while the object lived. After its destruction the lookup must throw
  // and not hand out a dangling pointer.
  EXPECT_THROW(exported->windows().Resolve({reference.busName, "/Keyfade_Window/3"}), Failure);
  // In turn these have no number, a number that isn't one, a different prefix, and an extra
  // segment after the number.
  for (const char* path :
       {"/Keyfade_Window/", "/Keyfade_Window/x", "/Other", "/Keyfade_Window/1/2"}) {
    SCOPED_TRACE(path);
    QObject window;
    EXPECT_THROW(exported->windows().Register(QString::fromLatin1(path), &window), Failure);
  }
}

TEST_F(PanelBusExportTest, WrongArgumentsAndUnknownMembersAreRefused) {
  struct Case {
    const char* member;
    QVariantList arguments;
    const char* interface;
    const char* errorStart;  // name, or for Pimbrel.Error.Failed the message's start
  };
  // The 13 cases are an argument too many, one too few, and a name and path sent as two strings
  // where one structure is wanted. Form_Load is an unknown member of the right interface and gives
  // 438. The last two name interfaces that the panel doesn't serve, which is a standard D-Bus
  // error and not a numbered failure.
  const Case cases[] = {
      {"Show", {42}, kPanelInterface, "13: "},
      {"PrefsCallback", {}, kPanelInterface, "13: "},
      {"PrefsCallback",
       {QStringLiteral(":1.1"), QString::fromLatin1(kPanelPath)},
       kPanelInterface,
       "13: "},
      {"Form_Load", {}, kPanelInterface, "438: "},
      {"Show", {}, "org.example.Other", "org.freedesktop.DBus.Error.UnknownInterface"},
      {"Get",
       {QStringLiteral("x"), QStringLiteral("y")},
       "org.freedesktop.DBus.Properties",
       "org.freedesktop.DBus.Error.UnknownInterface"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.interface) + "." + c.member);
    const QDBusMessage reply = Call(*host, c.member, c.arguments, QString::fromLatin1(c.interface));
    ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    // Numbered failures share one error name, so their message is compared; for other errors the
    // name itself tells them apart. Show with 42 is thus checked by a message starting with "13:
    // ", and Get by its error name.
    const QString shown = reply.errorName() == QLatin1String(kFailedErrorName)
                              ? reply.errorMessage()
                              : reply.errorName();
    EXPECT_TRUE(shown.startsWith(QLatin1String(c.errorStart))) << shown.toStdString();
  }
  EXPECT_TRUE(panel.calls.isEmpty());
}

}  // namespace
}  // namespace keyfade
