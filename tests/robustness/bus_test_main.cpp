// The main of the robustness tests: an application object for the processes and the bus,
// the bus types registered, then every test.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/dbus/dbus_types.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  keyfade::RegisterDBusTypes();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
