#pragma once
// One end-to-end run on the test's private bus: a host (the misbehaving test host or the
// reference host) and the filter, as processes, each with a bounded life. The destructor
// kills whatever still runs, so that the next run finds the host's name free.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace keyfade::test {

// The base call timeout the runs give both programs: short, so that a host that stops
// answering costs little; every wait below allows many times it.
inline constexpr int kCallTimeoutMs = 500;
// The longest any program may take to end after what should end it, or to come up. Wide:
// a sanitizer build under a fully loaded machine starts slowly, and a bound is only a bound.
inline constexpr int kEndWithinMs = 60000;

class FilterRun {
 public:
  // `callTimeoutMs` is the base call timeout both programs get.
  explicit FilterRun(int callTimeoutMs = kCallTimeoutMs);
  ~FilterRun();
  FilterRun(const FilterRun&) = delete;
  FilterRun& operator=(const FilterRun&) = delete;

  // The run's own XDG_CONFIG_HOME and a folder for its files.
  QString configHome() const { return dir_.path() + QStringLiteral("/config"); }
  QString file(const QString& name) const { return dir_.path() + u'/' + name; }

  // Starts bin/bad_host with `arguments` and waits (bounded) until it serves.
  bool startBadHost(const QStringList& arguments);
  // Starts bin/pimbrel-host with `arguments` and waits (bounded) until it serves.
  bool startReferenceHost(const QStringList& arguments);
  // The filter draws on this X display (":N") instead of offscreen. Before startFilter().
  void useDisplay(const QString& display);
  // Starts bin/keyfade.
  void startFilter();

  // Waits for the filter to end; false if it is still running after `ms`.
  bool waitForFilter(int ms = kEndWithinMs);
  // Waits until the host has written a line that starts with `prefix`; false on timeout or
  // when the host ended first.
  bool waitForHostLine(const QString& prefix, int ms = kEndWithinMs);
  // Whether the filter's main thread answers a call on the bus within a few call timeouts.
  bool filterAnswers();
  // The filter's unique bus name: from the bad host's "show ok" line, or with the
  // reference host the connection that serves the panel (waited for, bounded); empty when
  // there is none.
  QString filterBusName();

  void killHost();
  void stopHost();  // SIGSTOP
  QProcess& host() { return *host_; }
  QProcess& filter() { return filter_; }

  int filterExitCode() const { return filter_.exitCode(); }
  bool filterCrashed() const { return filter_.exitStatus() == QProcess::CrashExit; }
  QString filterErrors();
  // Every line the host wrote so far.
  QStringList hostLog();
  // How many lines of the host's log start with `prefix`.
  int countHostLines(const QString& prefix);
  // Whether the filter's standard error holds a report "keyfade: <number>: ...".
  bool filterReported(int number);

 private:
  QProcessEnvironment environment() const;
  bool startHost(const QString& program, const QStringList& arguments, bool logged);

  int callTimeoutMs_;
  QTemporaryDir dir_;
  std::unique_ptr<QProcess> host_;
  QProcess filter_;
  QString hostOutput_;
  QString filterErrors_;
  bool hostLogged_ = false;
  QString filterName_;  // found on the bus, with the reference host
};

// Binaries of the build: bin/<name>.
QString Program(const QString& name);

}  // namespace keyfade::test
