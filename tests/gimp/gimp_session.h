#pragma once
// A headless GIMP 2.10 with a profile of its own: a private home, GIMP directory and XDG
// folders, set up once, with the plug-in installed the way the README tells a user to.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace keyfade::gimp::testing {

struct GimpRun {
  bool finished = false;  // false when GIMP did not start or end within the bound
  QString standardOutput;
  QString standardError;
};

class GimpSession {
 public:
  // Sets up the profile and installs `plugIn`; check ready() before anything else.
  explicit GimpSession(const QString& plugIn);

  bool ready() const { return error_.isEmpty(); }
  const QString& error() const { return error_; }
  // A folder for the cases' images; scripts run with it as the working directory.
  QString folder() const { return work_.path(); }
  // GIMP's own folder of the profile ($GIMP2_DIRECTORY), where it keeps its pluginrc.
  QString gimpDirectory() const { return profile_.path() + QStringLiteral("/gimp"); }

  // One GIMP process that runs each command as a batch command of its own (so each has a
  // fresh interpreter), then quits. Waits `seconds` at most.
  GimpRun Run(const QStringList& commands, int seconds) const;

  // GIMP with its windows on `display`, running `commands` as Run does, in `gimp` (started,
  // its output channels merged); the caller waits for it and ends it. `environment` adds to
  // the profile's environment.
  void StartWithDisplay(QProcess& gimp, const QStringList& commands, const QString& display,
                        const QProcessEnvironment& environment = {}) const;

 private:
  GimpRun Start(const QStringList& arguments, int seconds) const;

  QTemporaryDir profile_;
  QTemporaryDir work_;
  QProcessEnvironment environment_;
  QString error_;
};

// `text` as a Script-Fu string literal.
QString SchemeString(const QString& text);

}  // namespace keyfade::gimp::testing
