#pragma once
// The programs under test, started on the test's private bus, and waits on the bus.
// Every wait is bounded.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

namespace keyfade {

// bin/<name> in the build tree.
QString ProgramPath(const QString& name);

// Starts a program with the test's environment plus `extraEnvironment` ("NAME=value").
std::unique_ptr<QProcess> StartProgram(const QString& name, const QStringList& arguments,
                                       const QStringList& extraEnvironment = {});

// What a started program is doing, for a failed wait on it: that it did not start, how it
// ended (its status or signal), or, running, the scheduler's state, the CPU time it has had
// and where each thread sleeps, so that a slow start tells a busy machine (running, little
// CPU) from a wait on the disk (D) or on a lock (S in a futex). Then what it wrote to
// standard error.
std::string ProgramReport(QProcess& process);

// Waits until somebody owns, or nobody owns, the host's name.
bool WaitForHostName(bool owned, int timeoutMs = 20000);

// The unique bus name of the connection that process `pid` holds, once it has one.
QString WaitForUniqueNameOf(qint64 pid, int timeoutMs = 20000);

// Waits until `process` ends; returns false when it is still running at the bound.
bool WaitForExit(QProcess& process, int timeoutMs);

// Watches the bus (dbus-monitor) for the end of a hand-over: the host's answer to a
// Pim_SendFormObject, after which the host holds the panel. Start it before the filter.
class HandOverWatch {
 public:
  HandOverWatch();
  ~HandOverWatch();
  // Whether the monitor runs and sees the bus.
  bool ready() const { return ready_; }
  // Waits until a Pim_SendFormObject has been answered with a reply (not an error). The
  // default is wider than the filter's own bound on that call (three times its 10 s call
  // timeout): at the bound, the filter has neither handed over nor failed in time.
  bool WaitForHandOver(int timeoutMs = 60000);

 private:
  void ReadLines();

  std::unique_ptr<QProcess> monitor_;
  QByteArray pending_;
  QString caller_, host_, serial_;
  bool ready_ = false;
  bool handedOver_ = false;
};

}  // namespace keyfade
