#include "batch/output_plan.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "batch/output_format.h"

namespace keyfade::batch {
namespace {

OutputPlan Refused(const QString& error) {
  OutputPlan plan;
  plan.error = error;
  return plan;
}

}  // namespace

OutputPlan PlanOutputs(const BatchOptions& options) {
  const bool intoDirectory =
      QFileInfo(options.output).isDir() || options.output.endsWith(u'/');
  if (options.inputs.size() > 1 && !QFileInfo(options.output).isDir()) {
    return Refused(QStringLiteral("with several inputs, -o must name an existing directory; "
                                  "\"%1\" is none")
                       .arg(options.output));
  }

  OutputPlan plan;
  QHash<QString, QString> inputOfOutput;  // by the output's clean absolute path
  for (const QString& input : options.inputs) {
    Job job{input, options.output, QByteArrayLiteral("png")};
    if (intoDirectory) {
      job.output = QDir(options.output).filePath(QFileInfo(input).completeBaseName() +
                                                 QStringLiteral(".png"));
    } else {
      job.format = FormatOfPath(options.output);
      if (job.format.isEmpty()) {
        return Refused(QStringLiteral("no image format is known for the extension of \"%1\"")
                           .arg(options.output));
      }
    }
    if (!options.mask && !FormatHoldsAlpha(job.format)) {
      return Refused(QStringLiteral("\"%1\": the %2 format cannot hold alpha; write PNG, or "
                                    "give --mask to write the alpha alone")
                         .arg(job.output, QString::fromLatin1(job.format.toUpper())));
    }
    const QString key = QDir::cleanPath(QFileInfo(job.output).absoluteFilePath());
    if (const auto earlier = inputOfOutput.constFind(key); earlier != inputOfOutput.constEnd()) {
      return Refused(QStringLiteral("\"%1\" and \"%2\" would both be written to \"%3\"")
                         .arg(*earlier, input, job.output));
    }
    inputOfOutput.insert(key, input);
    plan.jobs.push_back(std::move(job));
  }
  return plan;
}

}  // namespace keyfade::batch
