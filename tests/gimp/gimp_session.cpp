/*
 * Starts GIMP 2.10 with a profile of its own in one temporary folder and its working directory in
 * another, apart from the user's settings. The constructor builds the environment that every later
 * process inherits, lets GIMP create its profile, then adds the export settings and the plug-in.
 * After that, batch commands run either to completion in the console program or in a process the
 * caller owns, on a given display. A failed setup step leaves its reason in error_ and skips the
 * rest.
 */
#include "tests/gimp/gimp_session.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace keyfade::gimp::testing {
namespace {

// Outputs must not depend on the machine or the moment: no profile, no metadata.
constexpr char kGimprc[] =
    "(export-color-profile no)\n"
    "(export-metadata-exif no)\n"
    "(export-metadata-xmp no)\n"
    "(export-metadata-iptc no)\n";

}  // namespace

GimpSession::GimpSession(const QString& plugIn) {
  if (!profile_.isValid() || !work_.isValid()) {
    error_ = QStringLiteral("no temporary folder");
    return;
  }
  const QString home = profile_.path();
  environment_ = QProcessEnvironment::systemEnvironment();
  const QString gimpDirectory = this->gimpDirectory();
  environment_.insert(QStringLiteral("HOME"), home);
  environment_.insert(QStringLiteral("GIMP2_DIRECTORY"), gimpDirectory);
  // Each folder is named after its variable in lower case, so XDG_CACHE_HOME points to
  // xdg_cache_home under the profile.
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
    const QString path = home + QLatin1Char('/') + QLatin1String(name).toString().toLower();
    QDir().mkpath(path);
    environment_.insert(QLatin1String(name), path);
  }
  environment_.insert(QStringLiteral("TMPDIR"), home);
  environment_.remove(QStringLiteral("DISPLAY"));

  // GIMP sets the profile up on its first start; the plug-in goes in afterwards.
  const GimpRun first = Run({}, 120);
  if (!first.finished) {
    error_ = QStringLiteral("GIMP did not set up its profile: ") + first.standardError;
    return;
  }
  QFile gimprc(gimpDirectory + QStringLiteral("/gimprc"));
  if (!gimprc.open(QIODevice::Append) || gimprc.write(kGimprc) < 0) {
    error_ = QStringLiteral("cannot write ") + gimprc.fileName();
    return;
  }
  // Closing flushes the buffered lines to disk, where the next GIMP process can read them.
  gimprc.close();

  QProcess install;
  install.setProcessEnvironment(environment_);
  install.start(QStringLiteral("gimptool-2.0"), {QStringLiteral("--install-bin"), plugIn});
  if (!install.waitForFinished(30'000) || install.exitStatus() != QProcess::NormalExit ||
      install.exitCode() != 0) {
    install.kill();
    error_ = QStringLiteral("gimptool-2.0 --install-bin failed: ") +
             QString::fromLocal8Bit(install.readAllStandardError());
  }
}

// Each command becomes its own -b argument, run in list order. The final gimp-quit ends the
// process, so an empty list just starts GIMP and stops it.
GimpRun GimpSession::Run(const QStringList& commands, int seconds) const {
  QStringList arguments = {QStringLiteral("-i"), QStringLiteral("-d"), QStringLiteral("-f")};
  for (const QString& command : commands) arguments << QStringLiteral("-b") << command;
  arguments << QStringLiteral("-b") << QStringLiteral("(gimp-quit 0)");
  return Start(arguments, seconds);
}

// Returns without waiting: the caller keeps the process alive and waits for it. Standard error is
// merged into standard output.
void GimpSession::StartWithDisplay(QProcess& gimp, const QStringList& commands,
                                   const QString& display,
                                   const QProcessEnvironment& environment) const {
  QProcessEnvironment all = environment_;
  all.insert(QStringLiteral("DISPLAY"), display);
  // Inserted last, so the caller's variables win over the session's, even over DISPLAY.
  all.insert(environment);
  QStringList arguments = {QStringLiteral("-d"), QStringLiteral("-f"), QStringLiteral("-s")};
  for (const QString& command : commands) arguments << QStringLiteral("-b") << command;
  arguments << QStringLiteral("-b") << QStringLiteral("(gimp-quit 0)");
  gimp.setProcessEnvironment(all);
  gimp.setWorkingDirectory(work_.path());
  gimp.setProcessChannelMode(QProcess::MergedChannels);
  gimp.start(QStringLiteral("gimp-2.10"), arguments);
}

GimpRun GimpSession::Start(const QStringList& arguments, int seconds) const {
  QProcess gimp;
  gimp.setProcessEnvironment(environment_);
  gimp.setWorkingDirectory(work_.path());
  gimp.start(QStringLiteral("gimp-console-2.10"), arguments);
  GimpRun run;
  // A failed start returns with finished false and no output, while a timeout keeps what GIMP
  // wrote before it was killed.
  if (!gimp.waitForStarted(30'000)) return run;
  run.finished = gimp.waitForFinished(seconds * 1000);
  if (!run.finished) {
    gimp.kill();
    gimp.waitForFinished(10'000);
  }
  run.standardOutput = QString::fromLocal8Bit(gimp.readAllStandardOutput());
  run.standardError = QString::fromLocal8Bit(gimp.readAllStandardError());
  return run;
}

QString SchemeString(const QString& text) {
  QString quoted = text;
  // Backslashes go first; otherwise those added before quotes would be doubled. For example, a"b
  // becomes "a\"b".
  quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
      .replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace keyfade::gimp::testing
