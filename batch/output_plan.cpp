/*
 * Turns the batch options into a list of jobs, or into a plan that holds only an error. What -o
 * stands for is settled first: standard output, a directory or one file. Each input then gets an
 * output path and a format, and its job is kept only after the alpha check and the check for a
 * shared output. Nothing is created here; a directory that has to be made is only named in the
 * plan.
 */
#include "batch/output_plan.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "imageio/output_format.h"
#include "imageio/shown_name.h"

namespace keyfade::batch {
namespace {

// Starts from a fresh plan, so jobs gathered before the error are dropped with the old one.
OutputPlan Refused(const QString& error) {
  OutputPlan plan;
  plan.error = error;
  return plan;
}

}  // namespace

OutputPlan PlanOutputs(const BatchOptions& options) {
  const QString stream(kStandardStream);
  const bool toStandardOutput = options.output == stream;
  const QFileInfo target(options.output);
  const bool several = options.inputs.size() > 1;
  if (several && toStandardOutput) {
    return Refused(QStringLiteral("-o - writes one image to standard output; give one input"));
  }
  if (several && target.exists() && !target.isDir()) {
    return Refused(QStringLiteral("%1: with several inputs, -o must name a directory; this is "
                                  "a file")
                       .arg(options.output));
  }
  // Several inputs can only go into a directory, so a missing one is made.
  const bool intoDirectory =
      !toStandardOutput && (target.isDir() || options.output.endsWith(u'/') || several);

  OutputPlan plan;
  if (intoDirectory && !QFileInfo::exists(options.output)) plan.directoryToMake = options.output;
  QHash<QString, QString> inputOfOutput;  // by the output's clean absolute path
  for (const QString& input : options.inputs) {
    Job job{input, options.output, QByteArrayLiteral("png")};
    if (intoDirectory) {
      if (input == stream) {
        return Refused(QStringLiteral("standard input (-) has no name to write into %1; give "
                                      "-o FILE or -o -")
                           .arg(options.output));
      }
      // Only the last extension goes: shot.v2.jpg becomes shot.v2.png. So a.jpg and a.tif in one
      // batch both lead to a.png and are refused below.
      job.output = QDir(options.output)
                       .filePath(QFileInfo(input).completeBaseName() + QStringLiteral(".png"));
    } else if (!toStandardOutput) {
      job.format = FormatOfPath(options.output);
      if (job.format.isEmpty()) {
        return Refused(
            QStringLiteral("%1: no image format is known for this extension").arg(options.output));
      }
    }
    // Only a named output file can fail here, since the other cases keep the png set above.
    if (!options.mask && !FormatHoldsAlpha(job.format)) {
      return Refused(
          QStringLiteral("%1: the %2 format cannot hold alpha; write PNG, WebP or "
                         "TIFF, or give --mask to write the alpha alone")
              .arg(ShownFileName(job.output), QString::fromLatin1(job.format.toUpper())));
    }
    if (!toStandardOutput) {
      // cleanPath works on the path's text, so x/../a.png and a.png give one key, and the file
      // need not exist yet.
      const QString key = QDir::cleanPath(QFileInfo(job.output).absoluteFilePath());
      if (const auto earlier = inputOfOutput.constFind(key); earlier != inputOfOutput.constEnd()) {
        return Refused(QStringLiteral("%1 and %2 would both be written to %3")
                           .arg(*earlier, input, job.output));
      }
      inputOfOutput.insert(key, input);
    }
    plan.jobs.push_back(std::move(job));
  }
  return plan;
}

}  // namespace keyfade::batch
