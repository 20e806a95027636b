#include "hostlink/host_departure.h"

#include <QCoreApplication>
#include <cstdio>

namespace keyfade {
namespace {

// How often to look again while a call to the host is still under way.
constexpr int kRetryMs = 20;

}  // namespace

HostDeparture::HostDeparture(std::function<int()> callsInProgress, QObject* parent)
    : QObject(parent), callsInProgress_(std::move(callsInProgress)) {
  retry_.setSingleShot(true);
  retry_.setInterval(kRetryMs);
  connect(&retry_, &QTimer::timeout, this, &HostDeparture::EndWhenIdle);
}

void HostDeparture::Arm(QWidget* panel) {
  panel_ = panel;
  armed_ = true;
  if (gone_) EndWhenIdle();
}

void HostDeparture::HostGone() {
  gone_ = true;
  if (armed_) EndWhenIdle();
}

void HostDeparture::EndWhenIdle() {
  if (ended_) return;
  if (callsInProgress_ && callsInProgress_() > 0) {
    retry_.start();
    return;
  }
  ended_ = true;
  if (panel_) panel_->close();
  std::fprintf(stderr, "keyfade: the host has gone: it left the session bus, so the filter ends\n");
  std::fflush(stderr);
  // Queued, so that a departure seen before the event loop runs still ends it.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(1); },
                            Qt::QueuedConnection);
}

}  // namespace keyfade
