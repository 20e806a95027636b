#pragma once
// The host's application name on the bus, io.github.keyfade.PimbrelHost, with the desktop's
// org.freedesktop.Application interface: a second start of the program hands its files to
// the running one through Open (or asks it to the front with Activate) and leaves.

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace keyfade {

class HostWindow;

class ApplicationService : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

 public:
  inline static const QString kServiceName = QStringLiteral("io.github.keyfade.PimbrelHost");
  inline static const QString kPath = QStringLiteral("/io/github/keyfade/PimbrelHost");
  inline static const QString kInterface = QStringLiteral("org.freedesktop.Application");

  explicit ApplicationService(HostWindow& window, QObject* parent = nullptr);

 public Q_SLOTS:
  // Brings the window to the front.
  void Activate(const QVariantMap& platformData);
  // Brings the window to the front and asks it to open the first local file as File → Open
  // does (naming the others, which it does not open); the caller does not wait for the
  // questions.
  void Open(const QStringList& uris, const QVariantMap& platformData);
  // The host offers no actions: refused.
  void ActivateAction(const QString& name, const QVariantList& parameter,
                      const QVariantMap& platformData);

 private:
  HostWindow& window_;
};

// Hands `files` (paths as given, relative to the current folder) to the host that owns the
// application name, or asks it to the front when there are none, waiting at most
// `timeoutMs` for its answer (a host that is still starting answers once its window is up).
struct HandedOver {
  bool taken = false;       // the running host has taken the files
  bool unanswered = false;  // it did not answer in time; `reason` is then a whole sentence
  QString reason;           // why not
};
HandedOver HandOverToRunningHost(const QStringList& files, int timeoutMs);

}  // namespace keyfade
