#pragma once
// The start-up procedure Main: attaches the module-wide state to the host, fetches and
// checks the image planes, keeps the start-up copies, switches the host's alpha display on
// and hands the panel over. Every failure is reported as an unhandled failure; none comes
// with a window shown unless the hand-over has begun.

#include <functional>
#include <memory>

#include "platform/host_automation.h"
#include "platform/object_ref.h"
#include "platform/panel_operations.h"

namespace keyfade {

// Makes the one panel, neither loaded nor shown. The panel lives until the process ends.
using PanelFactory = std::function<PanelOperations*()>;
// Offers the panel to the host (on the bus: at /Keyfade_Panel) and returns its reference.
using PanelExporter = std::function<ObjectRef(PanelOperations&)>;

// Runs the steps of start-up in order on `host`, which becomes module1().HostLink:
// Pim_BufferHeight -> MaxY, Pim_BufferWidth -> MaxX, the four planes R, G, B, A (each must
// have ExtentOfBound(MaxX) columns and ExtentOfBound(MaxY) rows), Pim_GetAlphabits once,
// the start-up copies StartR, StartG, StartB, StartA, pim_alphaon, the panel made and
// exported, Pim_SendFormObject(reference, 0), and the reference that comes back checked
// to be this panel. Returns the program's panel, or nullptr after a failure, which has
// been handed to ReportUnhandledFailure (which ends the process unless a test records it).
PanelOperations* Main(std::unique_ptr<HostAutomation> host, const PanelFactory& createPanel,
                      const PanelExporter& exportPanel);

}  // namespace keyfade
