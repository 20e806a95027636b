// GoogleTest on an event loop: the bus tests need a QCoreApplication and the bus types.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/dbus/dbus_types.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  keyfade::RegisterDBusTypes();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
