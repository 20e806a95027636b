#pragma once
// A pimbrel-host started for a test on the test's bus, with its own settings folder, and
// ended when the object goes.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace keyfade::test {

class HostProcess {
 public:
  // Starts bin/pimbrel-host (or `program`, which starts it) with `arguments`;
  // XDG_CONFIG_HOME is `configHome`.
  HostProcess(const QStringList& arguments, const QString& configHome,
              const QString& program = QString());
  ~HostProcess();

  // Waits (bounded) until the host owns its name on the bus; false if it never does.
  bool waitUntilServing();
  QProcess& process() { return process_; }

 private:
  QProcess process_;
};

}  // namespace keyfade::test
