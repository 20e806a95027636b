// Saves a large image of noise with the reference host's Save As unit, so that a test can
// kill the save part way. Usage: nothing_lost_saver PATH WIDTH HEIGHT. Prints "saving" once
// the image is made and the save begins; exits 0 once saved, 1 with the reason otherwise.

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "host/image_file.h"
#include "tests/robustness/large_image.h"

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() != 4) {
    std::fputs("usage: nothing_lost_saver PATH WIDTH HEIGHT\n", stderr);
    return 2;
  }
  const QImage image = keyfade::test::LargeNoisyImage(arguments[2].toInt(), arguments[3].toInt());
  std::fputs("saving\n", stdout);
  std::fflush(stdout);
  if (const auto error = keyfade::SavePng(image, arguments[1])) {
    std::fprintf(stderr, "%s\n", qPrintable(*error));
    return 1;
  }
  return 0;
}
