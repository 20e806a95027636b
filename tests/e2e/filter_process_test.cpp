// The filter executable against the reference host, both as their own processes: how the
// filter ends when its host dies, hangs or leaves, who may call its panel, and the bus
// interfaces of both compared with the one interface description. Time bounds are wide:
// they check that the end comes, not how fast.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <memory>

#include "platform/bus_names.h"
#include "tests/e2e/programs.h"
#include "tests/platform/scripted_peer.h"

namespace keyfade {
namespace {

// interface -> its members, each as "method name(in types; out types)"; properties and
// signals are listed too, so that an extra one shows. Only the order among the in
// arguments and among the out arguments counts, as on the bus.
using InterfaceShape = QMap<QString, QStringList>;

// Walks the XML once as a stream, keeping the current interface and the member being read. A
// method Show with in types i and s and out type b becomes "method Show(i s; b)". Each list is
// sorted at the end, so the order in which members are declared does not count.
InterfaceShape ShapeOf(const QString& xml, const QStringList& interfaces) {
  InterfaceShape shape;
  QXmlStreamReader reader(xml);
  QString interface;
  QString member;
  QStringList ins, outs;
  while (!reader.atEnd()) {
    reader.readNext();
    const QString name = reader.name().toString();
    if (reader.isStartElement() && name == QLatin1String("interface")) {
      interface = reader.attributes().value(QLatin1String("name")).toString();
    } else if (reader.isEndElement() && name == QLatin1String("interface")) {
      interface.clear();
    } else if (!interfaces.contains(interface)) {
      // Skips everything outside the wanted interfaces, such as the
      // org.freedesktop.DBus.Introspectable entry a served object may list. Between interfaces the
      // name is empty, which matches none of them.
      continue;
    } else if (reader.isStartElement() &&
               (name == QLatin1String("method") || name == QLatin1String("signal") ||
                name == QLatin1String("property"))) {
      member =
          name + QLatin1Char(' ') + reader.attributes().value(QLatin1String("name")).toString();
      ins.clear();
      outs.clear();
    } else if (reader.isStartElement() && name == QLatin1String("arg")) {
      // An argument without a direction attribute counts as an in argument.
      const bool out =
          reader.attributes().value(QLatin1String("direction")) == QLatin1String("out");
      (out ? outs : ins) << reader.attributes().value(QLatin1String("type")).toString();
    } else if (reader.isEndElement() &&
               (name == QLatin1String("method") || name == QLatin1String("signal") ||
                name == QLatin1String("property"))) {
      // Recorded at the end tag, because the arguments are child elements and are complete only
      // then. An empty element still gives an end event, so a method without arguments becomes
      // "method Name(; )".
      shape[interface] << QStringLiteral("%1(%2; %3)")
                              .arg(member, ins.join(QLatin1Char(' ')), outs.join(QLatin1Char(' ')));
    }
  }
  // Malformed XML stops the loop early instead of throwing, so it has to be checked here. The
  // empty string that Introspect gives on failure also ends as an error.
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  for (QStringList& members : shape) members.sort();
  return shape;
}

// Blocks for up to 10 seconds; an error reply or a timeout gives an empty string.
QString Introspect(const QString& service, const QString& path) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      service, path, QStringLiteral("org.freedesktop.DBus.Introspectable"),
      QStringLiteral("Introspect"));
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
  return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().constFirst().toString()
                                                    : QString();
}

// Gives each test its own configuration directory and a bus without a host, both before and after.
// The processes belong to the fixture, so a test that stops at a failed assertion still has them
// ended.
class FilterProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    environment = {QStringLiteral("XDG_CONFIG_HOME=") + dir.filePath(QStringLiteral("config"))};
    ASSERT_TRUE(WaitForHostName(false));
  }
  void TearDown() override {
    // SIGKILL also ends a host that a test has left stopped with SIGSTOP, so the cleanup does not
    // depend on the test reaching its SIGCONT. The filter goes first, while its host still exists.
    for (QProcess* process : {filter.get(), host.get()}) {
      if (process == nullptr || process->state() == QProcess::NotRunning) continue;
      ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
      WaitForExit(*process, 10000);
    }
    // The next test must not find this host's name still on the bus.
    ASSERT_TRUE(WaitForHostName(false));
  }

  void StartHost() {
    const QString image = QString::fromLocal8Bit(qgetenv("KEYFADE_SOURCE_DIR")) +
                          QStringLiteral("/assets/coffee.png");
    host = StartProgram(QStringLiteral("pimbrel-host"), {image}, environment);
    ASSERT_TRUE(WaitForHostName(true)) << "the host " << ProgramReport(*host);
  }
  void StartFilter(const QStringList& extra = {}) {
    filter = StartProgram(QStringLiteral("keyfade"), {}, environment + extra);
  }
  // Starts the filter and returns its unique name once the host holds its panel.
  QString StartFilterAndWaitForHeldPanel() {
    // The watch has to be running before the filter starts, or a quick hand-over could pass
    // unseen.
    HandOverWatch watch;
    if (!watch.ready()) {
      ADD_FAILURE() << "dbus-monitor does not watch the bus";
      return {};
    }
    StartFilter();
    const QString name = WaitForUniqueNameOf(filter->processId());
    if (name.isEmpty() || !watch.WaitForHandOver()) return {};
    // The filter may have ended just after the hand-over; its name is then useless, so callers get
    // an empty string as for the other failures.
    return filter->state() == QProcess::Running ? name : QString();
  }
  // Reading drains the buffer: a second call returns only what has arrived since. Keep the result
  // when it is needed twice.
  QString FilterErrors() { return QString::fromLocal8Bit(filter->readAllStandardError()); }
  void Signal(QProcess& process, int signal) {
    ::kill(static_cast<pid_t>(process.processId()), signal);
  }

  QTemporaryDir dir;
  QStringList environment;
  std::unique_ptr<QProcess> host;
  std::unique_ptr<QProcess> filter;
};

TEST_F(FilterProcessTest, WithoutAHostTheFilterReportsFailure429) {
  StartFilter();
  ASSERT_TRUE(WaitForExit(*filter, 20000));
  EXPECT_EQ(filter->exitCode(), 1);
  EXPECT_TRUE(FilterErrors().contains(QLatin1String("keyfade: 429: ")))
      << FilterErrors().toStdString();
}

TEST_F(FilterProcessTest, TheHostKilledDuringStartUpEndsTheFilterAtOnce) {
  StartHost();
  Signal(*host, SIGSTOP);  // start-up waits on the host's first answer
  // With 120 seconds allowed per call, an exit within the 30 seconds waited below cannot come from
  // the call timeout.
  StartFilter({QStringLiteral("PIMBREL_CALL_TIMEOUT_MS=120000")});
  ASSERT_FALSE(WaitForUniqueNameOf(filter->processId()).isEmpty());
  // The condition is never true, so this is a plain pause of 300 ms that lets the filter, already
  // on the bus, get into its call to the stopped host.
  WaitFor([] { return false; }, 300);
  Signal(*host, SIGKILL);
  // Far below the call timeout: the bus tells the filter at once that the host is gone.
  ASSERT_TRUE(WaitForExit(*filter, 30000));
  EXPECT_EQ(filter->exitCode(), 1);
  // Any of the three codes will do, but some text must follow the code.
  EXPECT_TRUE(
      FilterErrors().contains(QRegularExpression(QStringLiteral("keyfade: (1002|1003|429): .+"))))
      << FilterErrors().toStdString();
}

TEST_F(FilterProcessTest, AHostThatStopsAnsweringGivesAFailureAtTheTimeout) {
  StartHost();
  // A stopped process keeps its connection and its name, so the bus reports no loss and only the
  // call timeout, one second here, can end the wait.
  Signal(*host, SIGSTOP);
  StartFilter({QStringLiteral("PIMBREL_CALL_TIMEOUT_MS=1000")});
  ASSERT_TRUE(WaitForExit(*filter, 30000));
  EXPECT_EQ(filter->exitCode(), 1);
  EXPECT_TRUE(FilterErrors().contains(QLatin1String("keyfade: 1002: ")))
      << FilterErrors().toStdString();
  Signal(*host, SIGCONT);
}

TEST_F(FilterProcessTest, AHostThatLeavesWhileThePanelIsOpenEndsTheFilter) {
  StartHost();
  ASSERT_FALSE(StartFilterAndWaitForHeldPanel().isEmpty()) << FilterErrors().toStdString();
  host->terminate();
  ASSERT_TRUE(WaitForExit(*filter, 30000));
  EXPECT_EQ(filter->exitCode(), 1);
  // Read once into a variable, as both the check and its message need the text.
  const QStringList lines = FilterErrors().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // Exactly one line: the departure must be reported, and not twice.
  EXPECT_EQ(lines.filter(QStringLiteral("the host has gone")).size(), 1)
      << lines.join('\n').toStdString();
}

TEST_F(FilterProcessTest, AStrangerCallingThePanelIsRefused) {
  StartHost();
  const QString panelOwner = StartFilterAndWaitForHeldPanel();
  ASSERT_FALSE(panelOwner.isEmpty()) << FilterErrors().toStdString();
  // These calls come from the test's own bus connection, which is not the host's.
  for (const char* member : {"Show", "DoChange", "Check1_Click"}) {
    SCOPED_TRACE(member);
    QDBusMessage call = QDBusMessage::createMethodCall(panelOwner, QString::fromLatin1(kPanelPath),
                                                       QString::fromLatin1(kPanelInterface),
                                                       QString::fromLatin1(member));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    // A normal reply has an empty error name, so a call that was let through fails here too.
    EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
  }
  EXPECT_EQ(filter->state(), QProcess::Running);
}

TEST_F(FilterProcessTest, BothProgramsOfferExactlyTheInterfacesOfTheDescription) {
  QFile file(QString::fromLocal8Bit(qgetenv("KEYFADE_SOURCE_DIR")) +
             QStringLiteral("/platform/pimbrel.xml"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString description = QString::fromUtf8(file.readAll());
  const QString hostInterface = QString::fromLatin1(kHostInterface);
  const QString panelInterface = QString::fromLatin1(kPanelInterface);

  StartHost();
  const QString panelOwner = StartFilterAndWaitForHeldPanel();
  ASSERT_FALSE(panelOwner.isEmpty()) << FilterErrors().toStdString();

  const InterfaceShape wantedHost = ShapeOf(description, {hostInterface});
  const InterfaceShape wantedPanel = ShapeOf(description, {panelInterface});
  // The counts keep the comparison below from passing on nothing: a misspelt interface name would
  // give empty lists on both sides. They must change along with the description.
  ASSERT_EQ(wantedHost.value(hostInterface).size(), 16);
  ASSERT_EQ(wantedPanel.value(panelInterface).size(), 11);
  const InterfaceShape servedHost = ShapeOf(
      Introspect(QString::fromLatin1(kHostServiceName), QString::fromLatin1(kHostObjectPath)),
      {hostInterface});
  const InterfaceShape servedPanel =
      ShapeOf(Introspect(panelOwner, QString::fromLatin1(kPanelPath)), {panelInterface});
  // As sorted lists joined into one text, a missing member, an extra one or a changed argument
  // type all show in the failure output.
  EXPECT_EQ(servedHost.value(hostInterface).join('\n').toStdString(),
            wantedHost.value(hostInterface).join('\n').toStdString());
  EXPECT_EQ(servedPanel.value(panelInterface).join('\n').toStdString(),
            wantedPanel.value(panelInterface).join('\n').toStdString());
}

}  // namespace
}  // namespace keyfade
