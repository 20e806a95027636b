#pragma once
// A settings store of the test's own: points XDG_CONFIG_HOME at a temporary directory
// for its lifetime, where the host's pimbrel/pimbrel.conf can be written.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace keyfade {

class TemporaryLookStore {
 public:
  TemporaryLookStore();
  ~TemporaryLookStore();
  TemporaryLookStore(const TemporaryLookStore&) = delete;
  TemporaryLookStore& operator=(const TemporaryLookStore&) = delete;

  // Replaces the store's file with these INI contents.
  void Write(const QByteArray& contents);
  // The [Startup] group holding these "key=value" lines.
  void WriteStartup(const QByteArray& lines) { Write("[Startup]\n" + lines); }
  QString home() const { return home_.path(); }
  QString filePath() const;

 private:
  QTemporaryDir home_;
};

}  // namespace keyfade
