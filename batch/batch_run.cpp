#include "batch/batch_run.h"

#include <sched.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "batch/help_text.h"
#include "batch/histogram_file.h"
#include "batch/key_sample.h"
#include "batch/keyed_alpha.h"
#include "batch/memory_gate.h"
#include "batch/raw_frames.h"
#include "imageio/shown_name.h"
#include "imageio/user_image_reader.h"
#include "imageio/write_image.h"
#include "platform/failure.h"
#include "platform/memory_budget.h"

namespace keyfade::batch {
namespace {

// What one file in flight may take beyond its pixels: the codecs' buffers and the like.
constexpr std::uint64_t kFileOverheadBytes = 64ull << 20;
// Its pixels at the peak: the RGBA image, the four planes of the pass and the derived
// values that the HSV-based types keep.
constexpr std::uint64_t kBytesPerPixel = 12;

QString Stream() { return QString(kStandardStream); }

// The name of an input or output in messages.
QString Shown(const QString& path) {
  return path == Stream() ? QStringLiteral("standard input") : ShownFileName(path);
}

void PrintError(const QString& line) {
  std::fprintf(stderr, "keyfade-batch: %s\n", line.toLocal8Bit().constData());
}

UserImage ReadStandardInput() {
  UserImage failed;
  QFile in;
  if (!in.open(STDIN_FILENO, QIODevice::ReadOnly)) {
    failed.error = QStringLiteral("cannot be read: %1").arg(in.errorString());
    return failed;
  }
  // The encoded image is held whole; it may take no more than one image may.
  const std::uint64_t most = UserImageBudget();
  QByteArray bytes;
  for (;;) {
    const QByteArray piece = in.read(1 << 20);
    if (piece.isEmpty()) break;
    if (std::uint64_t(bytes.size()) + std::uint64_t(piece.size()) > most) {
      failed.error = QStringLiteral("more than %1, this machine's limit for one image")
                         .arg(ByteSizeText(most));
      return failed;
    }
    bytes += piece;
  }
  if (in.error() != QFileDevice::NoError) {
    failed.error = QStringLiteral("cannot be read: %1").arg(in.errorString());
    return failed;
  }
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return ReadUserImage(buffer);
}

struct JobPlan {
  Job job;
  std::uint64_t bytes = kFileOverheadBytes;  // its share of the memory budget
  long long rows = 1;                        // its progress steps are 3 x rows
};

JobPlan PlanJob(const Job& job) {
  JobPlan plan{job};
  if (job.input == Stream()) return plan;
  if (const std::optional<UserImageHeader> header = ReadUserImageHeader(job.input)) {
    const std::uint64_t pixels =
        std::uint64_t(header->size.width()) * std::uint64_t(header->size.height());
    plan.bytes += pixels * kBytesPerPixel;
    plan.rows = std::max(1, header->size.height());
  }
  return plan;
}

// The cores this process may run on (taskset and cgroups narrow them), not the machine's.
int Cores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
    return std::max(1, CPU_COUNT(&allowed));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

struct Outcome {
  QStringList messages;  // without the program's name
  bool failed = false;
  bool readerGone = false;  // standard output was closed: no message
};

class Run {
 public:
  Run(const BatchOptions& options, std::vector<JobPlan> plans, int workers, ProgressBar& progress)
      : options_(options),
        plans_(std::move(plans)),
        workers_(workers),
        progress_(progress),
        outcomes_(plans_.size()) {
    for (const JobPlan& plan : plans_) {
      if (const std::optional<FileIdentity> input = IdentityOf(plan.job.input)) {
        inputs_.insert(*input);
      }
    }
  }

  // Keys job `index` and reports every job whose turn has come.
  void Do(std::size_t index) {
    const JobPlan& plan = plans_[index];
    Outcome outcome;
    long long advanced = 0;
    const auto advance = [&](long long steps) {
      advanced += steps;
      progress_.Advance(steps);
    };
    // The cores are shared among the files that can still be in flight: the last files of
    // a run get the threads that the finished ones left.
    const int inFlight = std::max(1, std::min(workers_, static_cast<int>(plans_.size() - index)));
    const int threads = std::max(1, Cores() / inFlight);
    try {
      Key(plan, threads, outcome, advance);
    } catch (const Failure& failure) {
      outcome.failed = true;
      outcome.messages.append(failure.description());
    } catch (const OutputReaderGone&) {
      outcome.failed = true;
      outcome.readerGone = true;
    } catch (const std::bad_alloc&) {
      outcome.failed = true;
      outcome.messages.append(
          QStringLiteral("%1: too large to key in the memory there is").arg(Shown(plan.job.input)));
    } catch (const std::exception& unexpected) {
      // Nothing else is thrown on purpose; the other files still get done.
      outcome.failed = true;
      outcome.messages.append(
          QStringLiteral("%1: failed: %2")
              .arg(Shown(plan.job.input), QString::fromLocal8Bit(unexpected.what())));
    }
    // The steps that a failed input did not reach still count as done.
    progress_.Advance(3 * plan.rows - advanced);
    progress_.FileEnded(outcome.failed);
    Report(index, std::move(outcome));
  }

  bool failed() const { return failed_; }

 private:
  template <typename Advance>
  void Key(const JobPlan& plan, int threads, Outcome& outcome, const Advance& advance) {
    const Job& job = plan.job;
    if (job.output != Stream()) {
      if (const std::optional<FileIdentity> output = IdentityOf(job.output);
          output && inputs_.contains(*output)) {
        throw Failure(
            failure::kFileAccess,
            QStringLiteral("%1: is an input itself; it is not overwritten").arg(Shown(job.output)));
      }
    }
    UserImage read = job.input == Stream() ? ReadStandardInput() : ReadUserImage(job.input);
    if (read.rgba.isNull()) {
      throw Failure(failure::kInvalidPicture,
                    QStringLiteral("%1: %2").arg(Shown(job.input), read.error));
    }
    for (const QString& note : read.notes) {
      outcome.messages.append(QStringLiteral("%1: %2").arg(Shown(job.input), note));
    }
    if (read.frames > 1) {
      outcome.messages.append(QStringLiteral("%1: holds %2 frames; only the first is keyed")
                                  .arg(Shown(job.input), QString::number(read.frames)));
    }
    if (read.precisionReduced) {
      outcome.messages.append(QStringLiteral("%1: has more than 8 bits a channel; it is keyed "
                                             "and written with 8")
                                  .arg(Shown(job.input)));
    }
    QImage image = std::move(read.rgba);
    advance(plan.rows);

    KeyRequest request;
    try {
      request = RequestFor(options_, image);
      if (!options_.histogram.isEmpty()) {
        WriteHistogramFile(request,
                           PixelImage{image.bits(), image.width(), image.height(),
                                      image.bytesPerLine(), kRgbaLayout},
                           options_.histogram, threads);
      }
    } catch (const Failure& failure) {
      throw Failure(failure.number(),
                    QStringLiteral("%1: %2").arg(Shown(job.input), failure.description()));
    }
    std::int32_t tolerance = request.tolerance;
    const QImage output = KeyedImage(std::move(image), request, options_.mask, threads, &tolerance);
    if (output.isNull()) throw std::bad_alloc();
    if (request.autoTolerance) {
      outcome.messages.append(QStringLiteral("%1: tolerance auto: %2")
                                  .arg(Shown(job.input), QString::number(tolerance)));
    }
    advance(plan.rows);

    // Rows written count in proportion to the rows the progress gave this file.
    const int height = std::max(1, output.height());
    long long rowsWritten = 0, stepsGiven = 0;
    WriteSettings how;
    how.format = job.format;
    how.compression = options_.compression;
    how.threads = threads;
    how.rowsDone = [&](int rows) {
      rowsWritten += rows;
      const long long due = plan.rows * std::min<long long>(rowsWritten, height) / height;
      advance(due - stepsGiven);
      stepsGiven = due;
    };
    if (job.output == Stream()) {
      WriteImageToStandardOutput(output, how);
    } else {
      WriteImageAtomically(output, job.output, how);
    }
  }

  // Messages go out in the order of the command line, whatever order the files end in.
  void Report(std::size_t index, Outcome outcome) {
    const std::lock_guard<std::mutex> guard(reportLock_);
    outcomes_[index] = std::move(outcome);
    while (nextReport_ < outcomes_.size() && outcomes_[nextReport_]) {
      const Outcome& ready = *outcomes_[nextReport_];
      for (const QString& message : ready.messages) {
        progress_.Message(QStringLiteral("keyfade-batch: ") + message);
      }
      if (ready.failed) failed_ = true;
      ++nextReport_;
    }
  }

  const BatchOptions& options_;
  std::vector<JobPlan> plans_;
  int workers_;
  ProgressBar& progress_;
  std::set<FileIdentity> inputs_;  // no output may overwrite an input still to be read
  std::mutex reportLock_;
  std::vector<std::optional<Outcome>> outcomes_;
  std::size_t nextReport_ = 0;
  bool failed_ = false;
};

int RunFiles(const BatchOptions& options, const OutputPlan& outputs) {
  std::vector<JobPlan> plans;
  long long steps = 0;
  for (const Job& job : outputs.jobs) {
    plans.push_back(PlanJob(job));
    steps += 3 * plans.back().rows;
  }
  const int workers = std::max(
      1, std::min(options.jobs > 0 ? options.jobs : Cores(), static_cast<int>(plans.size())));
  MemoryGate gate(options.memory > 0 ? options.memory : ImageMemoryBudgetBytes());

  ProgressBar progress = ProgressBar::ForStandardError(steps, static_cast<int>(plans.size()));
  Run run(options, plans, workers, progress);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t index = next++; index < plans.size(); index = next++) {
      gate.Enter(index, plans[index].bytes);
      run.Do(index);
      gate.Leave(plans[index].bytes);
    }
  };
  std::vector<std::thread> threads;
  for (int i = 1; i < workers; ++i) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
  return run.failed() ? kExitFailedFile : kExitSuccess;
}

}  // namespace

int RunBatch(const QStringList& arguments) {
  // A closed standard output is then seen as EPIPE by the write, which ends the run quietly.
  std::signal(SIGPIPE, SIG_IGN);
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
  const BatchOptions& options = parsed.options;
  // A file as large as the budget given is read, even beyond the default budget.
  SetUserImageBudget(std::max(options.memory, ImageMemoryBudgetBytes()));

  if (options.raw) return RunRawFrames(options, STDIN_FILENO, STDOUT_FILENO);

  const OutputPlan plan = PlanOutputs(options);
  if (!plan.error.isEmpty()) {
    PrintError(plan.error);
    return kExitBadUsage;
  }
  if (!plan.directoryToMake.isEmpty() && !QDir().mkpath(plan.directoryToMake)) {
    PrintError(QStringLiteral("%1: the directory cannot be made")
                   .arg(ShownFileName(plan.directoryToMake)));
    return kExitFailedFile;
  }
  return RunFiles(options, plan);
}

}  // namespace keyfade::batch
