/*
 * Starts the programs under test as child processes, describes how one of them is doing from
 * QProcess and /proc, and waits for names on the session bus or for an exit. The waits hand a
 * condition and a bound to WaitFor and return once it holds or the time is up. HandOverWatch runs
 * dbus-monitor beside them and parses its text output: the constructor waits until monitoring has
 * begun, and WaitForHandOver then reads on through the same ReadLines, which keeps its buffer and
 * the last call seen between polls.
 */
#include "tests/e2e/programs.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include "platform/bus_names.h"
#include "tests/platform/scripted_peer.h"

namespace keyfade {

// KEYFADE_BINARY_DIR must be set in the test's environment; without it the path becomes
// /bin/<name> of the system.
QString ProgramPath(const QString& name) {
  return qEnvironmentVariable("KEYFADE_BINARY_DIR") + QStringLiteral("/bin/") + name;
}

std::unique_ptr<QProcess> StartProgram(const QString& name, const QStringList& arguments,
                                       const QStringList& extraEnvironment) {
  auto process = std::make_unique<QProcess>();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const QString& entry : extraEnvironment) {
    // Only the first equals sign splits, so a value may contain more of them: "A=b=c" sets A to
    // "b=c".
    const qsizetype equals = entry.indexOf(QLatin1Char('='));
    environment.insert(entry.left(equals), entry.mid(equals + 1));
  }
  process->setProcessEnvironment(environment);
  // Standard error stays apart from standard output because ProgramReport reads it alone.
  process->setProcessChannelMode(QProcess::SeparateChannels);
  process->start(ProgramPath(name), arguments);
  // A failed start is not reported here; it stays in the process object, where ProgramReport finds
  // it.
  process->waitForStarted(10000);
  return process;
}

namespace {

// Gives an empty array when the file cannot be opened, as when a thread ends between being listed
// and being read.
QByteArray ProcText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// "R, 0.02 s of CPU, threads: pimbrel-host in do_epoll_wait, QDBusConnection in futex_wait_queue"
QString RunningState(qint64 pid) {
  const QString proc = QStringLiteral("/proc/%1").arg(pid);
  // The fields after the command's closing parenthesis: state, ..., utime (12th), stime.
  const QByteArray stat = ProcText(proc + QStringLiteral("/stat"));
  // A command may itself contain spaces and parentheses, so the split begins after the last one:
  // "42 (a b) S 1" leaves "S 1", with the state as field 0.
  const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
  // Index 12 is the highest one read below. An unreadable stat file splits into a single empty
  // field and ends here as well.
  if (fields.size() < 13) return QStringLiteral("no state to be read");
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  // Both times are in clock ticks: at 100 ticks a second, 1 + 1 ticks are 0.02 s.
  const double cpu = (fields[11].toDouble() + fields[12].toDouble()) / ticks;
  QStringList threads;
  for (const QString& task :
       QDir(proc + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString at = proc + QStringLiteral("/task/") + task;
    const QByteArray state = ProcText(at + QStringLiteral("/stat"));
    // The three texts go into one arg call, so a thread name containing "%2" is not taken for a
    // placeholder.
    threads << QStringLiteral("%1 %2 in %3")
                   .arg(QString::fromUtf8(ProcText(at + QStringLiteral("/comm"))),
                        QString::fromUtf8(state.mid(state.lastIndexOf(')') + 2, 1)),
                        QString::fromUtf8(ProcText(at + QStringLiteral("/wchan"))));
  }
  return QStringLiteral("%1, %2 s of CPU, threads: %3")
      .arg(QString::fromUtf8(fields[0]))
      .arg(cpu, 0, 'f', 2)
      .arg(threads.join(QStringLiteral(", ")));
}

}  // namespace

std::string ProgramReport(QProcess& process) {
  QString state;
  if (process.state() == QProcess::Running) {
    state = QStringLiteral("running (process %1): %2")
                .arg(process.processId())
                .arg(RunningState(process.processId()));
  } else if (process.error() == QProcess::FailedToStart) {
    state = QStringLiteral("did not start: ") + process.errorString();
  } else if (process.exitStatus() == QProcess::CrashExit) {
    state = QStringLiteral("ended by a signal (%1)").arg(process.errorString());
  } else {
    state = QStringLiteral("ended with status %1").arg(process.exitCode());
  }
  // Reading empties the buffer, so a second report shows only what was written since the first.
  const QByteArray errors = process.readAllStandardError();
  return (state + QStringLiteral("; standard error: ") +
          (errors.isEmpty() ? QStringLiteral("(nothing)") : QString::fromLocal8Bit(errors)))
      .toStdString();
}

bool WaitForHostName(bool owned, int timeoutMs) {
  return WaitFor(
      [owned] {
        const bool registered = QDBusConnection::sessionBus()
                                    .interface()
                                    ->isServiceRegistered(QString::fromLatin1(kHostServiceName))
                                    .value();
        return registered == owned;
      },
      timeoutMs);
}

// Looks at the unique names only, those starting with a colon, because a well-known name leads to
// the same process. Returns an empty string when the time runs out.
QString WaitForUniqueNameOf(qint64 pid, int timeoutMs) {
  QString found;
  WaitFor(
      [&] {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        for (const QString& name : bus->registeredServiceNames().value()) {
          if (name.startsWith(QLatin1Char(':')) && bus->servicePid(name).value() == pid) {
            found = name;
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return found;
}

bool WaitForExit(QProcess& process, int timeoutMs) {
  return WaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
}

HandOverWatch::HandOverWatch() : monitor_(std::make_unique<QProcess>()) {
  monitor_->start(
      QStringLiteral("dbus-monitor"),
      {QStringLiteral("--session"),
       QStringLiteral("type='method_call',member='Pim_SendFormObject'"),
       QStringLiteral("type='method_return'"), QStringLiteral("type='signal',member='NameLost'")});
  // The monitor gives up its name as it starts to monitor; from then on it sees everything.
  ready_ = monitor_->waitForStarted(10000) && WaitFor(
                                                  [this] {
                                                    ReadLines();
                                                    return ready_;
                                                  },
                                                  20000);
}

HandOverWatch::~HandOverWatch() {
  monitor_->kill();
  monitor_->waitForFinished(10000);
}

// Moves the monitor's new output into pending_ and handles the complete lines; an unfinished last
// line stays there for the next call. A reply carries no member name, so it is matched to its call
// by swapped addresses and serial: a call from :1.7 to :1.5 with serial 12 is answered by :1.5 to
// :1.7 with reply_serial 12.
void HandOverWatch::ReadLines() {
  static const QRegularExpression call(
      QStringLiteral("^method call .* sender=(\\S+) -> destination=(\\S+) serial=(\\d+) "
                     ".*member=Pim_SendFormObject"));
  static const QRegularExpression answer(QStringLiteral(
      "^method return .* sender=(\\S+) -> destination=(\\S+) serial=\\d+ reply_serial=(\\d+)"));
  pending_ += monitor_->readAllStandardOutput();
  qsizetype end;
  while ((end = pending_.indexOf('\n')) >= 0) {
    const QString line = QString::fromUtf8(pending_.left(end));
    pending_.remove(0, end + 1);
    if (line.contains(QLatin1String("member=NameLost"))) ready_ = true;
    // A newer call replaces the remembered one, so only the answer to the latest call counts.
    if (const auto m = call.match(line); m.hasMatch()) {
      caller_ = m.captured(1);
      host_ = m.captured(2);
      serial_ = m.captured(3);
    } else if (const auto r = answer.match(line); r.hasMatch() && !serial_.isEmpty()) {
      if (r.captured(1) == host_ && r.captured(2) == caller_ && r.captured(3) == serial_)
        handedOver_ = true;
    }
  }
}

// Nothing clears handedOver_, so each hand-over to be waited for needs a watch of its own.
bool HandOverWatch::WaitForHandOver(int timeoutMs) {
  return WaitFor(
      [this] {
        ReadLines();
        return handedOver_;
      },
      timeoutMs);
}

}  // namespace keyfade
