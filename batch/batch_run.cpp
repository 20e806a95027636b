#include "batch/batch_run.h"

#include <QFileInfo>
#include <cstdio>
#include <new>

#include "batch/compose_output.h"
#include "batch/help_text.h"
#include "batch/key_sample.h"
#include "batch/keyed_alpha.h"
#include "batch/same_file.h"
#include "batch/write_image.h"
#include "imageio/user_image_reader.h"
#include "platform/failure.h"

namespace keyfade::batch {
namespace {

constexpr int kStepsPerJob = 3;  // read, key, write

void PrintError(const QString& line) {
  std::fprintf(stderr, "keyfade-batch: %s\n", line.toLocal8Bit().constData());
}

// The failure numbers by which the batch tool's messages sort a reading failure.
int FailureNumberOf(ImageReadFailure failure) {
  switch (failure) {
    case ImageReadFailure::NotFound:
      return failure::kFileNotFound;
    case ImageReadFailure::NoAccess:
      return failure::kFileAccess;
    case ImageReadFailure::TooLarge:
      return failure::kOutOfMemory;
    case ImageReadFailure::None:
    case ImageReadFailure::NotAnImage:
    case ImageReadFailure::Damaged:
      break;
  }
  return failure::kInvalidPicture;
}

QImage ReadInput(const QString& path) {
  UserImage read = ReadUserImage(path);
  if (read.rgba.isNull()) {
    throw Failure(FailureNumberOf(read.failure), QStringLiteral("\"%1\": %2").arg(path, read.error));
  }
  return std::move(read.rgba);
}

}  // namespace

void RunJob(const Job& job, const BatchOptions& options, const std::set<FileIdentity>& inputs,
            ProgressBar& progress) {
  if (const std::optional<FileIdentity> output = IdentityOf(job.output);
      output && inputs.contains(*output)) {
    throw Failure(failure::kFileAccess,
                  QStringLiteral("\"%1\" is an input itself; it is not overwritten")
                      .arg(job.output));
  }
  const QString name = QFileInfo(job.input).fileName();
  QImage image = ReadInput(job.input);
  progress.Advance(name);

  PassSettings settings;
  settings.type = options.type;
  settings.key = options.key ? *options.key : SampleKeyColor(image, *options.pick, options.sample);
  settings.toleranceFactor = ToleranceFactor(options.tolerance);
  settings.curve = options.curve;
  const ChannelPlane keyed = KeyedAlpha(image, settings);
  const QImage output =
      ComposeOutput(std::move(image), keyed, Composition{options.invert, options.combine, options.mask});
  if (output.isNull()) throw std::bad_alloc();
  progress.Advance(name);

  WriteImageAtomically(output, job.output, job.format);
  progress.Advance(name);
}

int RunBatch(const QStringList& arguments) {
  const ParsedCommandLine parsed = ParseBatchOptions(arguments);
  switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
      std::fputs(HelpText().toLocal8Bit().constData(), stdout);
      return kExitSuccess;
    case ParsedCommandLine::Action::Version:
      std::fputs(VersionText().toLocal8Bit().constData(), stdout);
      return kExitSuccess;
    case ParsedCommandLine::Action::BadUsage:
      PrintError(parsed.error);
      std::fputs("Try 'keyfade-batch --help' for more information.\n", stderr);
      return kExitBadUsage;
    case ParsedCommandLine::Action::Run:
      break;
  }

  const OutputPlan plan = PlanOutputs(parsed.options);
  if (!plan.error.isEmpty()) {
    PrintError(plan.error);
    return kExitBadUsage;
  }

  // Every input's file, so that no output overwrites an input that is still to be read.
  std::set<FileIdentity> inputs;
  for (const Job& job : plan.jobs) {
    if (const std::optional<FileIdentity> input = IdentityOf(job.input)) inputs.insert(*input);
  }

  int status = kExitSuccess;
  ProgressBar progress =
      ProgressBar::ForStandardError(static_cast<long long>(plan.jobs.size()) * kStepsPerJob);
  for (const Job& job : plan.jobs) {
    const long long stepsBefore = progress.done();
    try {
      RunJob(job, parsed.options, inputs, progress);
      continue;
    } catch (const Failure& failure) {
      progress.Message(QStringLiteral("keyfade-batch: ") + failure.text());
    } catch (const std::bad_alloc&) {
      progress.Message(QStringLiteral("keyfade-batch: %1: \"%2\" is too large to key in memory")
                           .arg(failure::kOutOfMemory)
                           .arg(job.input));
    }
    status = kExitFailedFile;
    // The steps that the failed input did not reach still count as done.
    progress.Advance(QFileInfo(job.input).fileName(),
                     stepsBefore + kStepsPerJob - progress.done());
  }
  return status;
}

}  // namespace keyfade::batch
