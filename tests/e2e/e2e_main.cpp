// GoogleTest with a QApplication (the in-process filter shows a real panel) and the bus types.

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/dbus/dbus_types.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  keyfade::RegisterDBusTypes();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
