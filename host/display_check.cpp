/*
 * Turns a start without a display into one plain sentence, in two stages. The first looks only at
 * the arguments and the environment; the second catches what they cannot tell, by taking over Qt's
 * message handler while the guard lives. The handler is a plain function, so it shares file-level
 * variables with the guard, and only one guard may live at a time.
 */
#include "host/display_check.h"

#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QtGlobal>
#include <cstdio>
#include <cstring>

namespace keyfade {
namespace {

QtMessageHandler previousHandler = nullptr;
// The plugin's own warning ("could not connect to display :9"), the detail of the sentence.
char platformWarning[256] = {};
// The platform's warnings, held back until it is known whether it started.
QStringList* heldWarnings = nullptr;

// Holds back all but debug messages, and ends the program on a fatal one. Qt aborts once a handler
// returns from a fatal message, so that branch must not return; _exit also skips the destructors
// of a half-started application.
void OnStartingMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  const bool platform = context.category && std::strncmp(context.category, "qt.qpa", 6) == 0;
  if (type == QtFatalMsg) {
    const char* detail =
        platformWarning[0] != '\0' ? platformWarning : "the platform plugin could not start";
    std::fprintf(stderr, "pimbrel-host: no display was found: %s\n", detail);
    std::fflush(stderr);
    ::_exit(1);
  }
  if (type != QtDebugMsg) {
    // Keeps the first platform warning only, cut to 255 bytes.
    if (platform && platformWarning[0] == '\0')
      std::snprintf(platformWarning, sizeof platformWarning, "%s", text.toLocal8Bit().constData());
    if (heldWarnings)
      heldWarnings->append(platform ? QStringLiteral("%1: %2").arg(context.category, text) : text);
    return;  // said in the sentence above if the plugin gives up, else once it has started
  }
  if (previousHandler) previousHandler(type, context, text);
}

}  // namespace

std::optional<QString> MissingDisplay(int argc, char** argv) {
  QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  // An argument overrides the environment, and the last one given counts.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
      platform = argv[i + 1];
  // Options may follow the name after a colon: "xcb:opt" gives "xcb".
  const QByteArray name = platform.split(':').first().trimmed();
  if (!name.isEmpty() && name != "xcb") return std::nullopt;  // offscreen, wayland, vnc, …
  const bool x = !qgetenv("DISPLAY").isEmpty();
  const bool wayland = !qgetenv("WAYLAND_DISPLAY").isEmpty();
  // With xcb named, WAYLAND_DISPLAY does not help; with no platform named, either variable will
  // do.
  if (x || (name.isEmpty() && wayland)) return std::nullopt;
  return name.isEmpty() ? QStringLiteral(
                              "no display was found: neither DISPLAY nor "
                              "WAYLAND_DISPLAY is set; start it in a desktop "
                              "session, or with QT_QPA_PLATFORM=offscreen to run "
                              "without a screen")
                        : QStringLiteral(
                              "no display was found: QT_QPA_PLATFORM is xcb but "
                              "DISPLAY is not set");
}

PlatformFailureGuard::PlatformFailureGuard() {
  platformWarning[0] = '\0';
  // The list must be there before the handler goes in, which drops a warning when there is none.
  heldWarnings = new QStringList;
  previousHandler = qInstallMessageHandler(OnStartingMessage);
}

PlatformFailureGuard::~PlatformFailureGuard() {
  // The handler goes out first, so that it appends nothing while the list is printed and freed.
  qInstallMessageHandler(previousHandler);
  for (const QString& warning : *heldWarnings)
    std::fprintf(stderr, "%s\n", warning.toLocal8Bit().constData());
  delete heldWarnings;
  heldWarnings = nullptr;
}

}  // namespace keyfade
