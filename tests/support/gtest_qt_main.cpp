// GoogleTest's main inside a QApplication (on the offscreen platform in CTest), with the
// bus types registered: widgets, image plug-ins, processes and the bus all need one.

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/dbus/dbus_types.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  keyfade::RegisterDBusTypes();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
