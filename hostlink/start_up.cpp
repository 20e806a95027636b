#include "hostlink/start_up.h"

#include <exception>
#include <new>

#include "hostlink/module1.h"
#include "hostlink/plane_budget.h"
#include "platform/failure.h"
#include "platform/host_members.h"
#include "platform/memfd_plane.h"
#include "platform/report/unhandled_failure.h"

namespace keyfade {
namespace {

// A plane covers indices 0..MaxX and 0..MaxY exactly; anything else would let a pass read
// outside it.
void CheckPlaneBounds(const QString& member, const ChannelPlane& plane, std::int32_t maxX,
                      std::int32_t maxY) {
  const std::int64_t columns = ExtentOfBound(maxX);
  const std::int64_t rows = ExtentOfBound(maxY);
  if (plane.columns() != columns || plane.rows() != rows) {
    throw Failure(
        failure::kSubscriptOutOfRange,
        QStringLiteral(
            "%1 gave a plane of %2 x %3 bytes where the image's bounds %4, %5 need %6 x %7")
            .arg(member)
            .arg(plane.columns())
            .arg(plane.rows())
            .arg(maxX)
            .arg(maxY)
            .arg(columns)
            .arg(rows));
  }
}

ChannelPlane FetchChecked(HostAutomation& host, QLatin1String member, std::int32_t maxX,
                          std::int32_t maxY) {
  const QString name(member);
  ChannelPlane plane = host.FetchPlane(name, static_cast<std::uint32_t>(ExtentOfBound(maxX)),
                                       static_cast<std::uint32_t>(ExtentOfBound(maxY)));
  CheckPlaneBounds(name, plane, maxX, maxY);
  return plane;
}

PanelOperations* RunSteps(std::unique_ptr<HostAutomation> host, const PanelFactory& createPanel,
                          const PanelExporter& exportPanel) {
  Module1& m = module1();
  m.HostLink = std::move(host);
  HostAutomation& link = *m.HostLink;

  m.MaxY = link.ReadNumber(host_member::kBufferHeight);
  m.MaxX = link.ReadNumber(host_member::kBufferWidth);
  CheckPlanesFit(m.MaxX, m.MaxY);

  m.PlaneR = FetchChecked(link, host_member::kGetRBuffer, m.MaxX, m.MaxY);
  m.PlaneG = FetchChecked(link, host_member::kGetGBuffer, m.MaxX, m.MaxY);
  m.PlaneB = FetchChecked(link, host_member::kGetBBuffer, m.MaxX, m.MaxY);
  m.PlaneA = FetchChecked(link, host_member::kGetABuffer, m.MaxX, m.MaxY);

  link.ReadNumber(host_member::kGetAlphabits);  // converted, as every number; not used

  // Copies in memfds of the program's own, so that Cancel hands them to the host as they
  // are. A plane the host sealed against writing can never change, so its copy shares it.
  // Such an alpha plane also stays read-only until the first pass, which rewrites every
  // byte of it into memory of its own: its bytes are never copied.
  m.StartR = KeptCopyOf(m.PlaneR);
  m.StartG = KeptCopyOf(m.PlaneG);
  m.StartB = KeptCopyOf(m.PlaneB);
  m.StartA = KeptCopyOf(m.PlaneA);

  link.Invoke(host_member::kAlphaon);

  PanelOperations* panel = createPanel();
  if (panel == nullptr) {
    throw Failure(failure::kOutOfMemory, QStringLiteral("the panel could not be made"));
  }
  const ObjectRef reference = exportPanel(*panel);
  const ObjectRef held = link.SendFormObject(reference, 0);
  if (held != reference) {
    throw Failure(failure::kNotAWindow,
                  QStringLiteral("after the hand-over the host holds (%1, %2), which is not this "
                                 "filter's panel (%3, %4)")
                      .arg(held.busName, held.path, reference.busName, reference.path));
  }
  m.Panel = panel;
  return panel;
}

}  // namespace

PanelOperations* Main(std::unique_ptr<HostAutomation> host, const PanelFactory& createPanel,
                      const PanelExporter& exportPanel) {
  try {
    return RunSteps(std::move(host), createPanel, exportPanel);
  } catch (const Failure& failure) {
    ReportUnhandledFailure(failure);
  } catch (const std::bad_alloc&) {
    ReportUnhandledFailure(Failure(
        failure::kOutOfMemory, QStringLiteral("out of memory while the image planes were read")));
  } catch (const std::exception& error) {
    ReportUnhandledFailure(Failure(failure::kCallFailed, QString::fromLocal8Bit(error.what())));
  }
  return nullptr;
}

}  // namespace keyfade
