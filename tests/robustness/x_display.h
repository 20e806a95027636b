#pragma once
// A virtual X display (Xvfb) for the tests that must press the panel's buttons, and
// xdotool to press them: the filter's Ok and Cancel are reached by no bus call, only by a
// user. Every command it runs is bounded.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace keyfade::test {

class XDisplay {
 public:
  // Starts Xvfb on a free display number, with a screen of `screen` (WxHxDepth).
  explicit XDisplay(const QString& screen = QStringLiteral("1024x768x24"));
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // False when Xvfb or xdotool is missing or no display could be started.
  bool available() const { return !name_.isEmpty(); }
  QString name() const { return name_; }  // ":N"

  // The windows titled exactly `title`, once there are at least `count` of them, or
  // whatever there is after `ms`.
  QStringList waitForWindows(const QString& title, int count, int ms);
  // A left click at (x, y) of the window's client area.
  bool click(const QString& window, int x, int y);
  // A key press on the window that has the focus ("Return").
  bool key(const QString& key);
  // How the server stands, and what it has said: for a test's failure message.
  QString serverReport();
  // Any xdotool command line (chained commands included); its standard output.
  QString xdotool(const QStringList& arguments);

 private:
  QProcess server_;
  QString name_;
};

}  // namespace keyfade::test
