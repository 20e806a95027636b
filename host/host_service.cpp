#include "host/host_service.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <algorithm>

#include "host/held_panel.h"
#include "host/host_document.h"
#include "host/host_settings.h"
#include "platform/failure.h"

namespace keyfade {
namespace {

int FailureNumberOf(const QDBusError& error) {
  switch (error.type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
      return failure::kCallTimedOut;
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
      return failure::kPeerGone;
    default:
      return failure::kCallFailed;
  }
}

}  // namespace

HostService::HostService(HostDocument& document, HeldPanel& panel, QString wallpaper,
                         QObject* parent)
    : QObject(parent), document_(document), panel_(panel), wallpaper_(std::move(wallpaper)) {
  // A new image (an open, an undo) gets its planes at once, so that a filter attaching
  // later finds them ready.
  connect(&document_, &HostDocument::imageReplaced, this, [this] {
    mappings_.Clear();
    PreparePlanes();
  });
  // An edit of the window's own (Invert alpha) is made ready too; a filter's live updates
  // are not, since the filter asks for nothing until it is opened again.
  connect(&document_, &HostDocument::refreshRequested, this, [this] {
    if (!panel_.busy()) PreparePlanes();
  });
  // A panel that goes leaves its memfds behind in the cache; let them go with it. What it
  // changed is made ready for the next one.
  connect(&panel_, &HeldPanel::busyChanged, this, [this](bool busy) {
    if (busy) return;
    mappings_.Clear();
    PreparePlanes();
  });
  PreparePlanes();  // the image given on the command line
}

void HostService::Refuse(const Failure& failure) { sendErrorReply(kErrorName, failure.text()); }

QDBusVariant HostService::Pim_BufferHeight() {
  return QDBusVariant(QVariant(int(document_.image().maxY())));
}
QDBusVariant HostService::Pim_BufferWidth() {
  return QDBusVariant(QVariant(int(document_.image().maxX())));
}
QDBusVariant HostService::Pim_GetAlphabits() { return QDBusVariant(QVariant(8)); }

PlaneHandle HostService::Pim_GetRBuffer() { return HandOut(Channel::Red); }
PlaneHandle HostService::Pim_GetGBuffer() { return HandOut(Channel::Green); }
PlaneHandle HostService::Pim_GetBBuffer() { return HandOut(Channel::Blue); }
PlaneHandle HostService::Pim_GetABuffer() { return HandOut(Channel::Alpha); }

void HostService::Pim_SetRbuffer(const PlaneHandle& plane) { Take(Channel::Red, plane); }
void HostService::Pim_SetGbuffer(const PlaneHandle& plane) { Take(Channel::Green, plane); }
void HostService::Pim_SetBbuffer(const PlaneHandle& plane) { Take(Channel::Blue, plane); }
void HostService::Pim_Setabuffer(const PlaneHandle& plane) { Take(Channel::Alpha, plane); }

void HostService::pim_alphaon() { document_.ShowAlpha(); }
void HostService::pim_initmarquee() { document_.RebuildOutline(); }
void HostService::Pim_Refresh() { document_.Refresh(); }
QString HostService::Pim_WallpaperFilename() { return WallpaperFilename(wallpaper_); }

namespace {

std::uint64_t VersionOf(const HostImage& image, Channel channel) {
  return channel == Channel::Alpha ? image.alphaVersion() : image.coloursVersion();
}

}  // namespace

void HostService::PreparePlanes() {
  const HostImage& image = document_.image();
  if (image.empty()) {
    for (KeptPlane& kept : planes_) kept = KeptPlane();
    return;
  }
  std::array<bool, 4> stale{};
  for (int i = 0; i < 4; ++i)
    stale[i] = !planes_[i].fd.valid() || planes_[i].version != VersionOf(image, Channel(i));
  const auto count = std::count(stale.begin(), stale.end(), true);
  if (count == 0) return;
  try {
    if (count == 1) {  // most often the alpha alone: a copy of one plane
      const int i = int(std::find(stale.begin(), stale.end(), true) - stale.begin());
      planes_[i] = KeptPlane();
      planes_[i] = {ChannelMemfd(image, Channel(i)), VersionOf(image, Channel(i))};
      return;
    }
    for (KeptPlane& kept : planes_) kept = KeptPlane();  // the old snapshots go first
    std::array<UniqueFd, 4> fds = ChannelMemfds(image);
    for (int i = 0; i < 4; ++i) planes_[i] = {std::move(fds[i]), VersionOf(image, Channel(i))};
  } catch (const Failure&) {
    // Out of memory: each plane is made, or refused, when it is asked for.
  }
}

PlaneHandle HostService::HandOut(Channel channel) {
  const HostImage& image = document_.image();
  PlaneHandle plane;
  plane.columns = static_cast<std::uint32_t>(image.width());
  plane.rows = static_cast<std::uint32_t>(image.height());
  try {
    KeptPlane& kept = planes_[static_cast<int>(channel)];
    const std::uint64_t version = VersionOf(image, channel);
    if (!kept.fd.valid() || kept.version != version) {
      kept = KeptPlane();  // the old snapshot goes before the new one is made
      kept = {ChannelMemfd(image, channel), version};
    }
    plane.fd.setFileDescriptor(kept.fd.get());  // sends a duplicate
  } catch (const Failure& failure) {
    Refuse(failure);
  }
  return plane;
}

void HostService::Take(Channel channel, const PlaneHandle& plane) {
  HostImage& image = document_.image();
  try {
    if (plane.columns != static_cast<std::uint32_t>(image.width()) ||
        plane.rows != static_cast<std::uint32_t>(image.height())) {
      throw Failure(failure::kSubscriptOutOfRange,
                    QStringLiteral("the plane has %1 x %2 elements but the image is %3 x %4 pixels")
                        .arg(plane.columns)
                        .arg(plane.rows)
                        .arg(image.width())
                        .arg(image.height()));
    }
    const MappedPlane& mapped = mappings_.Map(plane.columns, plane.rows, plane.fd.fileDescriptor());
    // A filter's changes are one step when it ends; any other peer's each make one now.
    if (panel_.busy() || image.empty()) {
      image.SetChannel(channel, mapped.data());
      document_.MarkChanged();
    } else {
      ImageState before = document_.State();
      image.SetChannel(channel, mapped.data());
      document_.ChangedFromOutside(std::move(before));
    }
  } catch (const Failure& failure) {
    Refuse(failure);
  }
}

ObjectRef HostService::Pim_SendFormObject(const ObjectRef& panel, qint16 mode) {
  const QString caller = message().service();
  if (mode != 0) {
    Refuse(Failure(
        failure::kInvalidProperty,
        QStringLiteral("mode %1 is not offered: 0 shows the panel without blocking").arg(mode)));
    return {};
  }
  if (panel.busName != caller) {
    Refuse(Failure(failure::kAccessDenied,
                   QStringLiteral("the panel reference names %1, not the caller %2")
                       .arg(panel.busName, caller)));
    return {};
  }
  if (panel_.busy()) {
    Refuse(Failure(
        failure::kAccessDenied,
        QStringLiteral(
            "another filter is already open on this image; finish it before starting one more")));
    return {};
  }
  setDelayedReply(true);
  const QDBusMessage request = message();
  QDBusConnection bus = connection();
  panel_.HandOver(panel, [request, bus, panel](const QDBusError& error) mutable {
    if (!error.isValid()) {
      bus.send(request.createReply(QVariant::fromValue(panel)));
      return;
    }
    const Failure failure(
        FailureNumberOf(error),
        QStringLiteral("the panel's Show() failed: %1: %2").arg(error.name(), error.message()));
    bus.send(request.createErrorReply(kErrorName, failure.text()));
  });
  return {};
}

}  // namespace keyfade
