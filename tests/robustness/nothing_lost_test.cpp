// Killing a writer part way never leaves half a file. keyfade-batch and the reference host's
// Save As each write a large PNG over an old file and are SIGKILLed at several moments; the
// output then holds the old bytes or the whole new file, byte for byte what an uninterrupted
// run writes, and nothing left beside it can be taken for the output. A write that fails
// in the ordinary way leaves the old file and nothing else.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <ostream>

#include "tests/robustness/large_image.h"

namespace keyfade::test {
namespace {

// Noise this large takes over a second to encode as PNG: time enough to kill the writer at
// every moment below, while the whole test stays short.
constexpr int kWidth = 3000;
constexpr int kHeight = 2000;
constexpr int kRunWithinMs = 30'000;
constexpr int kEndWithinMs = 5'000;

QString Program(const char* name) {
  return qEnvironmentVariable("KEYFADE_BINARY_DIR") + QStringLiteral("/bin/") + QLatin1String(name);
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The largest file under `folder` other than `except` that process `pid` holds open: the
// writer's temporary file, named or not (an unnamed one shows as "folder/#inode (deleted)").
// -1 when it holds none.
qint64 OpenFileSizeUnder(qint64 pid, const QString& folder, const QString& except) {
  const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
  qint64 largest = -1;
  for (const QString& fd :
       QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    const QByteArray link = QFile::encodeName(fds + u'/' + fd);
    char target[4096];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    if (length <= 0) continue;
    const QString name = QFile::decodeName(QByteArray(target, static_cast<int>(length)));
    if (!name.startsWith(folder + u'/') || name == except) continue;
    struct stat info {};
    if (::stat(link.constData(), &info) == 0 && S_ISREG(info.st_mode)) {
      largest = qMax(largest, static_cast<qint64>(info.st_size));
    }
  }
  return largest;
}

// One program that writes a PNG to the path it is given.
struct Writer {
  const char* name;
  std::function<QStringList(const QString& output)> arguments;
  bool announcesSave;  // prints "saving" when the write begins; the clock starts there
};

void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

// When to kill: after `afterMs`, or once the writer is held with its temporary file at
// `written` of the full output's bytes (0: its first bytes).
struct KillMoment {
  const char* name;
  int afterMs;
  double written;
};

constexpr KillMoment kMoments[] = {
    {"after 50 ms", 50, -1},   {"after 200 ms", 200, -1},
    {"after 800 ms", 800, -1}, {"once the temporary file grows", -1, 0.0},
    {"half written", -1, 0.5}, {"nearly all written", -1, 0.95},
};

// Whether process `pid` is stopped (by a signal, not traced).
bool Stopped(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray line = stat.readAll();
  const qsizetype end = line.lastIndexOf(')');
  return end >= 0 && line.mid(end + 2, 1) == "T";
}

class NothingLostTest : public ::testing::TestWithParam<Writer> {
 public:
  static QString Path(const QString& name) { return folder_->path() + u'/' + name; }
  static QString Input() { return Path(QStringLiteral("input.png")); }

 protected:
  static void SetUpTestSuite() {
    folder_ = new QTemporaryDir;
    ASSERT_TRUE(folder_->isValid());
    // The batch tool's input: stored without compression, so that it is quick to make and
    // to read, and the time goes into writing the output.
    QImageWriter writer(Input(), "png");
    writer.setQuality(100);
    ASSERT_TRUE(writer.write(LargeNoisyImage(kWidth, kHeight))) << qPrintable(writer.errorString());
    // A small but real PNG stands for the file that a run replaces.
    QImage old(3, 2, QImage::Format_RGBA8888);
    old.fill(QColor(10, 20, 30, 40));
    ASSERT_TRUE(old.save(Path(QStringLiteral("old.png")), "png"));
    oldBytes_ = new QByteArray(ReadAll(Path(QStringLiteral("old.png"))));
    ASSERT_TRUE(QFile::remove(Path(QStringLiteral("old.png"))));
  }
  static void TearDownTestSuite() {
    delete oldBytes_;
    delete folder_;
  }

  QString Output() const { return Path(QStringLiteral("out.png")); }

  // Starts the writer so that it stops itself once a file it writes beside the output
  // holds `bytes` bytes.
  void StartHeldAt(QProcess& process, const QString& output, qint64 bytes) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KEYFADE_STOP_AT_SIZE_LIBRARY));
    environment.insert(QStringLiteral("KEYFADE_STOP_UNDER"), folder_->path());
    environment.insert(QStringLiteral("KEYFADE_STOP_EXCEPT"), Input());
    environment.insert(QStringLiteral("KEYFADE_STOP_AT_BYTES"), QString::number(bytes));
    // A sanitized writer wants its runtime first among the libraries; here it comes second.
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(
        QStringLiteral("ASAN_OPTIONS"),
        sanitizer + (sanitizer.isEmpty() ? "" : ":") + QStringLiteral("verify_asan_link_order=0"));
    process.setProcessEnvironment(environment);
    Start(process, output);
  }

  void Start(QProcess& process, const QString& output) {
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(Program(GetParam().name), GetParam().arguments(output));
    ASSERT_TRUE(process.waitForStarted(kEndWithinMs)) << GetParam().name << " did not start";
  }

  // Waits, bounded, for the writer to announce its save when it does so.
  bool WaitForSave(QProcess& process) {
    if (!GetParam().announcesSave) return true;
    QElapsedTimer clock;
    clock.start();
    while (!process.canReadLine()) {
      if (clock.elapsed() > kRunWithinMs) return false;
      if (!process.waitForReadyRead(100) && process.state() != QProcess::Running) return false;
    }
    return process.readLine() == "saving\n";
  }

  // What an uninterrupted run writes, run once per writer.
  const QByteArray& Reference() {
    static QHash<QString, QByteArray> written;
    const QString key = QLatin1String(GetParam().name);
    if (!written.contains(key)) {
      const QString path = Path(QStringLiteral("reference.png"));
      QProcess process;
      Start(process, path);
      EXPECT_TRUE(process.waitForFinished(kRunWithinMs)) << "an uninterrupted run takes too long";
      EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(process.exitCode(), 0);
      written[key] = ReadAll(path);
      QFile::remove(path);
      const QImage image = QImage::fromData(written[key], "png");
      EXPECT_EQ(image.size(), QSize(kWidth, kHeight)) << "the uninterrupted run's output";
    }
    return written[key];
  }

  // Whatever the folder holds besides the input and the output, removed once listed.
  QStringList TakeLeftovers() const {
    QStringList left =
        QDir(folder_->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.removeAll(QStringLiteral("input.png"));
    left.removeAll(QStringLiteral("out.png"));
    for (const QString& name : left) QFile::remove(Path(name));
    return left;
  }

  static QTemporaryDir* folder_;
  static QByteArray* oldBytes_;
};

QTemporaryDir* NothingLostTest::folder_ = nullptr;
QByteArray* NothingLostTest::oldBytes_ = nullptr;

TEST_P(NothingLostTest, AKillLeavesTheOldFileOrTheWholeNewOne) {
  const QByteArray& reference = Reference();
  ASSERT_FALSE(reference.isEmpty());
  for (const KillMoment& moment : kMoments) {
    SCOPED_TRACE(moment.name);
    ASSERT_TRUE(WriteAll(Output(), *oldBytes_));
    QProcess process;
    const bool held = moment.written >= 0;
    // The writer holds itself once its temporary file has this many bytes.
    const qint64 heldAt = qMax<qint64>(1, static_cast<qint64>(moment.written * reference.size()));
    if (held) {
      StartHeldAt(process, Output(), heldAt);
    } else {
      Start(process, Output());
    }
    const qint64 pid = process.processId();
    ASSERT_TRUE(WaitForSave(process));
    QElapsedTimer clock;
    clock.start();
    bool finished = false;
    bool stopped = false;
    while (!(finished = process.waitForFinished(1)) && clock.elapsed() < kRunWithinMs) {
      if (!held && clock.elapsed() >= moment.afterMs) break;
      if (held && (stopped = Stopped(pid))) break;
    }
    const qint64 seen = stopped ? OpenFileSizeUnder(pid, folder_->path(), Input()) : -1;
    if (!finished) {
      process.kill();  // SIGKILL ends a stopped process too
      ASSERT_TRUE(process.waitForFinished(kEndWithinMs)) << "the writer outlived SIGKILL";
    }
    if (held) {
      // The writer must have been held mid-write, or this run shows nothing.
      ASSERT_FALSE(finished) << "the writer finished without its temporary file reaching " << heldAt
                             << " bytes";
      ASSERT_TRUE(stopped) << "the writer was not held within " << kRunWithinMs << " ms";
      EXPECT_GE(seen, heldAt) << "the held writer's temporary file";
    }

    const QByteArray now = ReadAll(Output());
    EXPECT_TRUE(now == *oldBytes_ || now == reference)
        << "the output holds " << now.size() << " bytes, neither the old file's "
        << oldBytes_->size() << " nor the new one's " << reference.size();
    // A temporary file left by a kill is acceptable if it cannot pass for the output.
    for (const QString& name : TakeLeftovers()) {
      std::printf("%s killed %s left %s beside the output\n", GetParam().name, moment.name,
                  qPrintable(name));
      EXPECT_FALSE(name.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) << qPrintable(name);
    }
  }
}

// A write that fails part way (here: the file size limit is reached) fails the run, keeps
// the old file and leaves no temporary file behind.
TEST_P(NothingLostTest, AFailedWriteLeavesTheOldFileAndNothingElse) {
  ASSERT_TRUE(WriteAll(Output(), *oldBytes_));
  QProcess process;
  // Qt's PNG writer leaks its row pointers when libpng abandons a write; in a sanitizer
  // build that leak would turn the writer's ordinary failure into an abort.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
  environment.insert(QStringLiteral("ASAN_OPTIONS"), sanitizer + (sanitizer.isEmpty() ? "" : ":") +
                                                         QStringLiteral("detect_leaks=0"));
  process.setProcessEnvironment(environment);
  process.setChildProcessModifier([] {
    ::signal(SIGXFSZ, SIG_IGN);  // so that write() fails with EFBIG instead of killing
    const rlimit limit{1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  Start(process, Output());
  ASSERT_TRUE(process.waitForFinished(kRunWithinMs));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_EQ(ReadAll(Output()), *oldBytes_);
  EXPECT_EQ(TakeLeftovers(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Writers, NothingLostTest,
    ::testing::Values(
        Writer{"keyfade-batch",
               [](const QString& output) {
                 return QStringList{NothingLostTest::Input(), QStringLiteral("-o"), output,
                                    QStringLiteral("--key"), QStringLiteral("0,0,0")};
               },
               false},
        Writer{"nothing_lost_saver",
               [](const QString& output) {
                 return QStringList{output, QString::number(kWidth), QString::number(kHeight)};
               },
               true}),
    [](const ::testing::TestParamInfo<Writer>& info) {
      return std::string(info.param.name == std::string("keyfade-batch") ? "Batch" : "HostSaveAs");
    });

}  // namespace
}  // namespace keyfade::test
