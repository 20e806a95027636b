/*
 * Counts an image's pixels into a histogram once, then uses it for the optional CSV file, the
 * automatic choice of tolerance, or both.
 */
#include "batch/tolerance_choice.h"

#include <QSaveFile>

#include "imageio/shown_name.h"
#include "keying/auto_tolerance.h"
#include "platform/failure.h"

namespace keyfade::batch {

QByteArray HistogramCsv(const ToleranceHistogram& histogram) {
  QByteArray csv("tolerance,first_kept,kept\n");
  std::uint64_t kept = 0;
  // Entry 0 gets no row and is left out of the running sum: counts of 5 at 1 and 3 at 2 give
  // "1,5,5" and "2,3,8".
  for (std::size_t t = 1; t < histogram.size(); ++t) {
    kept += histogram[t];
    csv += QByteArray::number(static_cast<qulonglong>(t)) + ',' +
           QByteArray::number(static_cast<qulonglong>(histogram[t])) + ',' +
           QByteArray::number(static_cast<qulonglong>(kept)) + '\n';
  }
  return csv;
}

std::optional<int> SettleTolerance(KeyRequest& request, const PixelImage& pixels,
                                   const QString& csvPath, int threads) {
  if (!request.autoTolerance && csvPath.isEmpty()) return std::nullopt;
  const ToleranceHistogram histogram = FirstKeptHistogram(request, pixels, threads);
  if (!csvPath.isEmpty()) {
    QSaveFile file(csvPath);
    const QByteArray csv = HistogramCsv(histogram);
    // A short write stops before the commit, so an existing file at the path keeps its contents.
    // Throwing here also leaves the request unchanged.
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit()) {
      throw Failure(failure::kFileAccess, QStringLiteral("%1: cannot be written: %2")
                                              .arg(ShownFileName(csvPath), file.errorString()));
    }
  }
  if (!request.autoTolerance) return std::nullopt;
  request.tolerance = ScreenGapTolerance(histogram, BorderFirstKeptHistogram(request, pixels));
  // Cleared so that later keying with this request uses the number just stored.
  request.autoTolerance = false;
  return request.tolerance;
}

}  // namespace keyfade::batch
