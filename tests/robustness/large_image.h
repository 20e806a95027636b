#pragma once
// A large image of noise, the same for the same size every time: PNG cannot squeeze noise,
// so encoding one takes seconds, long enough to kill the writer in the middle of it.

#include <QImage>

namespace keyfade::test {

QImage LargeNoisyImage(int width, int height);

}  // namespace keyfade::test
