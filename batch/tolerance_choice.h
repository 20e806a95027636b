#pragma once
// The first-kept histogram as the batch tool gives it: CSV for --histogram, and the tolerance
// that --tolerance auto chooses for an image.

#include <QByteArray>
#include <QString>
#include <optional>

#include "keying/auto_tolerance.h"
#include "keying/key_pixels.h"
#include "keying/tolerance_histogram.h"

namespace keyfade::batch {

// "tolerance,first_kept,kept", then one row for each tolerance 1..255.
QByteArray HistogramCsv(const ToleranceHistogram& histogram);

// With --tolerance auto or a histogram file: the image's histogram, written to `csvPath` when
// one is given, and the request's tolerance made the one it chooses. Gives the chosen
// tolerance, if the request asked for one. Throws Failure when the file cannot be written.
std::optional<int> SettleTolerance(KeyRequest& request, const PixelImage& pixels,
                                   const QString& csvPath, int threads);

}  // namespace keyfade::batch
