#pragma once
// Start-up of the filter on the bus: Main with the real panel, exported at /Keyfade_Panel
// to the host it attached to. The program runs it, and so does the in-process end-to-end
// test, so that both run the same wiring.

#include <memory>

#include "panel/keyfade_panel.h"
#include "platform/dbus/dbus_host_automation.h"
#include "platform/dbus/panel_bus_export.h"

namespace keyfade {

struct StartedFilter {
  std::unique_ptr<KeyfadePanel> panel;
  // Declared after the panel, so that it leaves the bus before the panel goes.
  std::unique_ptr<PanelBusExport> exported;
  // The program's panel after the hand-over; nullptr after a reported failure.
  PanelOperations* held = nullptr;
};

StartedFilter StartFilter(std::unique_ptr<DBusHostAutomation> host);

}  // namespace keyfade
