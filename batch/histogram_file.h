#pragma once
// The first-kept histogram as --histogram writes it.

#include <QByteArray>
#include <QString>

#include "keying/key_request.h"
#include "keying/pixel_image.h"
#include "keying/tolerance_histogram.h"

namespace keyfade::batch {

// "tolerance,first_kept,kept", then one row for each tolerance 1..255.
QByteArray HistogramCsv(const ToleranceHistogram& histogram);

// Writes the image's histogram under the request's keys to `csvPath`. Throws Failure when the
// file cannot be written.
void WriteHistogramFile(const KeyRequest& request, const PixelImage& pixels, const QString& csvPath,
                        int threads);

}  // namespace keyfade::batch
