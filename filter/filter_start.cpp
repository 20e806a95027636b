/*
 * Runs Main with callbacks that create the panel and export it on the bus, collecting all three
 * results in one StartedFilter.
 */
#include "filter/filter_start.h"

#include "hostlink/start_up.h"

namespace keyfade {

StartedFilter StartFilter(std::unique_ptr<DBusHostAutomation> host) {
  // Both are fetched before std::move gives the host away, because the export callback still needs
  // them.
  const QDBusConnection connection = host->connection();
  const QString hostName = host->hostName();
  StartedFilter started;
  started.held = Main(
      std::move(host),
      [&]() -> PanelOperations* {
        started.panel = std::make_unique<KeyfadePanel>();
        return started.panel.get();
      },
      [&](PanelOperations& operations) {
        // Uses started.panel, so the callback above must have run first.
        started.exported =
            std::make_unique<PanelBusExport>(connection, hostName, operations, started.panel.get());
        return started.exported->Export();
      });
  return started;
}

}  // namespace keyfade
