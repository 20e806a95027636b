/*
 * Formats a tolerance histogram as CSV and saves it through QSaveFile, which replaces the target
 * only on commit, so a failed write leaves an earlier file as it was.
 */
#include "batch/histogram_file.h"

#include <QSaveFile>

#include "imageio/shown_name.h"
#include "platform/failure.h"

namespace keyfade::batch {

QByteArray HistogramCsv(const ToleranceHistogram& histogram) {
  QByteArray csv("tolerance,first_kept,kept\n");
  std::uint64_t kept = 0;
  // Entry 0 is left out of both the rows and the sum. Counts of 5 at 1 and 3 at 2 give "1,5,5" and
  // "2,3,8".
  for (std::size_t t = 1; t < histogram.size(); ++t) {
    kept += histogram[t];
    csv += QByteArray::number(static_cast<qulonglong>(t)) + ',' +
           QByteArray::number(static_cast<qulonglong>(histogram[t])) + ',' +
           QByteArray::number(static_cast<qulonglong>(kept)) + '\n';
  }
  return csv;
}

void WriteHistogramFile(const KeyRequest& request, const PixelImage& pixels, const QString& csvPath,
                        int threads) {
  QSaveFile file(csvPath);
  const QByteArray csv = HistogramCsv(FirstKeptHistogram(request, pixels, threads));
  if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit()) {
    throw Failure(failure::kFileAccess, QStringLiteral("%1: cannot be written: %2")
                                            .arg(ShownFileName(csvPath), file.errorString()));
  }
}

}  // namespace keyfade::batch
