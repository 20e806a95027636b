// GoogleTest's main inside a QCoreApplication, so that Qt's image plug-ins are found.

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
