#pragma once
// The host's automation object on the bus: Pimbrel.Pimbrel_Class at /Pimbrel_Class. Its
// public slots are exactly the interface's members; failures go back as
// Pimbrel.Error.Failed "<number>: <description>" and change nothing.

#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <array>

#include "host/channel_memfd.h"
#include "host/plane_mapping_cache.h"
#include "platform/bus_names.h"
#include "platform/dbus/dbus_types.h"

namespace keyfade {

class Failure;
class HeldPanel;
class HostDocument;

class HostService : public QObject, protected QDBusContext {
  Q_OBJECT
  // moc takes only a literal here: the same name as kHostInterface.
  Q_CLASSINFO("D-Bus Interface", "Pimbrel.Pimbrel_Class")

 public:
  inline static const QString kServiceName = QString::fromLatin1(kHostServiceName);
  inline static const QString kPath = QString::fromLatin1(kHostObjectPath);
  inline static const QString kErrorName = QString::fromLatin1(kFailedErrorName);

  // `wallpaper` is the --wallpaper option, null when not given.
  HostService(HostDocument& document, HeldPanel& panel, QString wallpaper,
              QObject* parent = nullptr);

 public Q_SLOTS:
  QDBusVariant Pim_BufferHeight();  // the highest y index, -1 for no image
  QDBusVariant Pim_BufferWidth();   // the highest x index
  keyfade::PlaneHandle Pim_GetRBuffer();
  keyfade::PlaneHandle Pim_GetGBuffer();
  keyfade::PlaneHandle Pim_GetBBuffer();
  keyfade::PlaneHandle Pim_GetABuffer();
  QDBusVariant Pim_GetAlphabits();  // 8
  void Pim_SetRbuffer(const keyfade::PlaneHandle& plane);
  void Pim_SetGbuffer(const keyfade::PlaneHandle& plane);
  void Pim_SetBbuffer(const keyfade::PlaneHandle& plane);
  void Pim_Setabuffer(const keyfade::PlaneHandle& plane);
  void pim_alphaon();
  void pim_initmarquee();
  void Pim_Refresh();
  QString Pim_WallpaperFilename();
  // Mode 0: show the panel without blocking. Replies once the panel's Show() returned.
  keyfade::ObjectRef Pim_SendFormObject(const keyfade::ObjectRef& panel, qint16 mode);

 private:
  keyfade::PlaneHandle HandOut(Channel channel);
  // Makes the memfds of every channel that changed since they were last made, in one pass.
  void PreparePlanes();
  void Take(Channel channel, const keyfade::PlaneHandle& plane);
  void Refuse(const Failure& failure);

  HostDocument& document_;
  HeldPanel& panel_;
  QString wallpaper_;
  // One sealed memfd a channel, sent again (a duplicate) until the channel changes: however
  // many calls go unread, a channel holds one plane of shared memory.
  struct KeptPlane {
    UniqueFd fd;
    std::uint64_t version = 0;  // the image's version of the channel it holds
  };
  std::array<KeptPlane, 4> planes_;
  PlaneMappingCache mappings_;
};

}  // namespace keyfade
