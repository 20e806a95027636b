#include "hostlink/host_departure.h"

#include <QCoreApplication>
#include <cstdio>

namespace keyfade {
namespace {

// How often to look again while a call to the host is still under way.
constexpr int kRetryMs = 20;

}  // namespace

HostDeparture::HostDeparture(std::function<int()> callsInProgress,
                             std::function<void()> abandonCalls, QObject* parent)
    : QObject(parent),
      callsInProgress_(std::move(callsInProgress)),
      abandonCalls_(std::move(abandonCalls)) {
  retry_.setSingleShot(true);
  retry_.setInterval(kRetryMs);
  connect(&retry_, &QTimer::timeout, this, &HostDeparture::EndWhenIdle);
  latest_.setSingleShot(true);
  latest_.setInterval(kLatestEndMs);
  connect(&latest_, &QTimer::timeout, this, &HostDeparture::End);
}

void HostDeparture::Arm(QWidget* panel) {
  panel_ = panel;
  armed_ = true;
  if (gone_) EndWhenIdle();
}

void HostDeparture::HostGone() {
  if (gone_) return;
  gone_ = true;
  latest_.start();
  if (abandonCalls_) abandonCalls_();
  if (armed_) EndWhenIdle();
}

void HostDeparture::EndWhenIdle() {
  if (ended_) return;
  if (callsInProgress_ && callsInProgress_() > 0) {
    retry_.start();  // the calls were abandoned: their handlers are unwinding
    return;
  }
  End();
}

void HostDeparture::End() {
  if (ended_) return;
  ended_ = true;
  retry_.stop();
  latest_.stop();
  if (panel_) panel_->close();
  std::fprintf(stderr, "keyfade: the host has gone: it left the session bus, so the filter ends\n");
  std::fflush(stderr);
  // Every loop running now ends (a dialog's, a wait's, the program's), and a local loop
  // started after this returns at once. The program's own loop, if it has not started
  // yet, must not start (ended()).
  QCoreApplication::exit(1);
}

}  // namespace keyfade
