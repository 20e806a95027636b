// The host's settings file and its wallpaper as a hostile disk may hold them: missing,
// unreadable, garbage, empty values, huge, a directory, a FIFO; a wallpaper missing, empty,
// truncated, a decompression bomb, a directory, a FIFO or a device. The wallpaper never
// stops the opening; the settings either give the look or a clear failure; nothing hangs
// and no picture is decoded beyond its size limit.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QtEndian>
#include <functional>

#include "platform/bus_names.h"
#include "tests/robustness/filter_run.h"

namespace keyfade::test {
namespace {

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

QByteArray Garbage(qsizetype size, quint32 seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator random(seed);
  for (char& c : bytes) c = static_cast<char>(random.bounded(256));
  return bytes;
}

// The filter's peak resident memory in KiB, from /proc, or 0 when it cannot be read.
qint64 PeakMemoryKiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  }
  return 0;
}

// A PNG chunk: length, type, data, CRC-32 of type and data.
QByteArray Chunk(const char* type, const QByteArray& data) {
  QByteArray body = QByteArray(type, 4) + data;
  quint32 crc = 0xffffffffu;
  for (const char c : body) {
    crc ^= static_cast<quint8>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  QByteArray out(4, '\0');
  qToBigEndian<quint32>(static_cast<quint32>(data.size()), out.data());
  QByteArray tail(4, '\0');
  qToBigEndian<quint32>(crc ^ 0xffffffffu, tail.data());
  return out + body + tail;
}

// A PNG that declares 30000 x 30000 RGBA pixels (3.6 GB decoded) in a few kilobytes: a
// valid header and the first rows of zeros, deflated.
QByteArray DecompressionBomb() {
  const quint32 side = 30000;
  QByteArray header(13, '\0');
  qToBigEndian<quint32>(side, header.data());
  qToBigEndian<quint32>(side, header.data() + 4);
  header[8] = 8;  // bits per sample
  header[9] = 6;  // RGBA
  const QByteArray rows(64 * (1 + 4 * side), '\0');
  const QByteArray deflated = qCompress(rows, 9).mid(4);  // qCompress prefixes the length
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", deflated) +
         Chunk("IEND", {});
}

QByteArray ValidPng() {
  QImage image(120, 90, QImage::Format_RGB32);
  const QByteArray noise = Garbage(image.sizeInBytes(), 7);
  std::memcpy(image.bits(), noise.constData(), static_cast<std::size_t>(noise.size()));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// ---------------------------------------------------------------------------------------
// Wallpapers: every one leaves the panel to open, to paint and to key.

struct Wallpaper {
  const char* name;
  std::function<QString(const FilterRun&)> make;  // gives the path the host names
};

void PrintTo(const Wallpaper& w, std::ostream* out) { *out << w.name; }

class WallpaperTest : public testing::TestWithParam<Wallpaper> {};

TEST_P(WallpaperTest, LeavesTheOpeningToRun) {
  FilterRun run;
  const QString path = GetParam().make(run);
  ASSERT_TRUE(run.startBadHost({"--wallpaper", path, "--panel", "Picture1_Paint", "--panel",
                                "Draw_Pattern", "--panel", "DoChange"}));
  run.startFilter();
  ASSERT_TRUE(run.waitForHostLine(QStringLiteral("script done")))
      << run.hostLog().join(u'\n').toStdString() << run.filterErrors().toStdString();
  EXPECT_EQ(run.countHostLines(QStringLiteral("show ok")), 1);
  for (const QString& line : run.hostLog().filter(QStringLiteral("panel "))) {
    EXPECT_TRUE(line.endsWith(u" ok")) << line.toStdString();
  }
  EXPECT_TRUE(run.filterAnswers());
  EXPECT_LT(PeakMemoryKiB(run.filter().processId()), 1536 * 1024)
      << "the filter decoded more than a wallpaper's limit";
}

const Wallpaper kWallpapers[] = {
    {"valid",
     [](const FilterRun& r) {
       Write(r.file("w.png"), ValidPng());
       return r.file("w.png");
     }},
    {"missing", [](const FilterRun& r) { return r.file("nowhere.png"); }},
    {"no_name", [](const FilterRun&) { return QString(); }},
    {"empty",
     [](const FilterRun& r) {
       Write(r.file("w.png"), {});
       return r.file("w.png");
     }},
    {"truncated",
     [](const FilterRun& r) {
       Write(r.file("w.png"), ValidPng().left(ValidPng().size() / 2));
       return r.file("w.png");
     }},
    {"header_only",
     [](const FilterRun& r) {
       Write(r.file("w.png"), ValidPng().left(33));
       return r.file("w.png");
     }},
    {"garbage",
     [](const FilterRun& r) {
       Write(r.file("w.png"), Garbage(70000, 3));
       return r.file("w.png");
     }},
    {"wrong_extension",
     [](const FilterRun& r) {
       Write(r.file("w.jpg"), ValidPng());
       return r.file("w.jpg");
     }},
    {"decompression_bomb",
     [](const FilterRun& r) {
       Write(r.file("w.png"), DecompressionBomb());
       return r.file("w.png");
     }},
    {"directory",
     [](const FilterRun& r) {
       QDir().mkpath(r.file("w.png"));
       return r.file("w.png");
     }},
    {"fifo",
     [](const FilterRun& r) {
       mkfifo(r.file("w.png").toLocal8Bit().constData(), 0600);
       return r.file("w.png");
     }},
    {"device", [](const FilterRun&) { return QStringLiteral("/dev/zero"); }},
    {"symlink_loop",
     [](const FilterRun& r) {
       QFile::link(r.file("w.png"), r.file("w.png"));
       return r.file("w.png");
     }},
    {"very_long_name",
     [](const FilterRun& r) { return r.file(QString(100000, u'x') + QStringLiteral(".png")); }},
};

INSTANTIATE_TEST_SUITE_P(Files, WallpaperTest, testing::ValuesIn(kWallpapers),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The settings file: the look applies, or the opening fails with a clear report.

struct Settings {
  const char* name;
  std::function<void(const QString& file)> make;  // makes <config>/pimbrel/pimbrel.conf
  int report;  // the failure number the opening ends with, -1 when the panel opens
  int callTimeoutMs = kCallTimeoutMs;  // the host's Show() waits twice this for the opening
};

void PrintTo(const Settings& s, std::ostream* out) { *out << s.name; }

constexpr const char* kKeys[] = {
    "Shine_Color",        "Shadow_Color",          "Half_Shine_Color",
    "Half_Shadow_Color",  "Button_Fill_Color",     "Scroll_Fill_Color",
    "Scroll_Bar_Color",   "Tab_Highlight_Color",   "Ruler_Color",
    "Textbox_Fill_Color", "Textbox_Text_Color",    "Special_Backdrop_Color",
    "Special_Tool_Color", "Special_Setting_Color", "Special_Action_Color",
    "Borderless_Buttons", "Borderless_Scrollers",  "Borderless_Strings",
    "Borderless_Tabs"};

QByteArray EveryKey(const char* value) {
  QByteArray text = "[Startup]\n";
  for (const char* key : kKeys) text += QByteArray(key) + '=' + value + '\n';
  return text;
}

class SettingsTest : public testing::TestWithParam<Settings> {};

TEST_P(SettingsTest, GivesTheLookOrAClearFailure) {
  const Settings& s = GetParam();
  if (QByteArray(s.name) == "unreadable" && geteuid() == 0) GTEST_SKIP() << "root reads every file";
  FilterRun run(s.callTimeoutMs);
  QDir().mkpath(run.configHome() + QStringLiteral("/pimbrel"));
  s.make(run.configHome() + QStringLiteral("/pimbrel/pimbrel.conf"));
  ASSERT_TRUE(run.startBadHost({"--panel", "PrefsCallback", "--panel", "DoChange"}));
  run.startFilter();
  if (s.report < 0) {
    ASSERT_TRUE(run.waitForHostLine(QStringLiteral("script done")))
        << run.filterErrors().toStdString();
    EXPECT_EQ(run.countHostLines(QStringLiteral("show ok")), 1);
    EXPECT_EQ(run.countHostLines(QStringLiteral("panel PrefsCallback ok")), 1)
        << run.hostLog().join(u'\n').toStdString();
    EXPECT_TRUE(run.filterAnswers());
    return;
  }
  ASSERT_TRUE(run.waitForFilter()) << "the filter still runs";
  EXPECT_FALSE(run.filterCrashed()) << run.filterErrors().toStdString();
  EXPECT_EQ(run.filterExitCode(), 1);
  EXPECT_TRUE(run.filterReported(s.report)) << run.filterErrors().toStdString();
}

const Settings kSettings[] = {
    {"no_folder", [](const QString& f) { QDir().rmdir(QFileInfo(f).path()); }, -1},
    {"no_file", [](const QString&) {}, -1},
    {"every_key_valid", [](const QString& f) { Write(f, EveryKey("1")); }, -1},
    {"other_groups_only", [](const QString& f) { Write(f, "[Elsewhere]\nShine_Color=oops\n"); },
     -1},
    {"every_key_empty", [](const QString& f) { Write(f, EveryKey("")); }, 13},
    {"one_key_text", [](const QString& f) { Write(f, "[Startup]\nBorderless_Tabs=abc\n"); }, 13},
    {"one_key_too_large",
     [](const QString& f) { Write(f, "[Startup]\nRuler_Color=99999999999999999999\n"); }, 6},
    {"one_key_a_list", [](const QString& f) { Write(f, "[Startup]\nShine_Color=1, 2\n"); }, 13},
    {"empty_file", [](const QString& f) { Write(f, {}); }, -1},
    {"binary_garbage", [](const QString& f) { Write(f, Garbage(65536, 11)); }, 75},
    {"garbage_after_startup",
     [](const QString& f) { Write(f, "[Startup]\n" + Garbage(65536, 12)); }, 75},
    {"unreadable",
     [](const QString& f) {
       Write(f, EveryKey("1"));
       chmod(f.toLocal8Bit().constData(), 0);
     },
     75},
    {"huge",
     [](const QString& f) {
       QByteArray text = EveryKey("2");
       const QByteArray filler = "Unused_Key_With_A_Long_Name=" + QByteArray(200, 'x') + '\n';
       text.reserve(40 << 20);
       for (int i = 0; text.size() < (40 << 20); ++i) text += filler;
       Write(f, text);
     },
     -1, 5000},  // reading 40 MB may take longer than the short timeout of the other cases
    {"a_directory", [](const QString& f) { QDir().mkpath(f); }, 75},
    // Read as a file, a FIFO would block the opening until a writer came.
    {"a_fifo", [](const QString& f) { mkfifo(f.toLocal8Bit().constData(), 0600); }, 75},
};

INSTANTIATE_TEST_SUITE_P(Files, SettingsTest, testing::ValuesIn(kSettings),
                         [](const auto& info) { return std::string(info.param.name); });

// The reference host reads the same file for its wallpaper's name: a FIFO there must not
// block it either.
TEST(ReferenceHost, AnswersTheWallpaperNameWithAFifoForItsSettings) {
  FilterRun run;
  QDir().mkpath(run.configHome() + QStringLiteral("/pimbrel"));
  ASSERT_EQ(
      mkfifo((run.configHome() + QStringLiteral("/pimbrel/pimbrel.conf")).toLocal8Bit().constData(),
             0600),
      0);
  ASSERT_TRUE(run.startReferenceHost({}));
  const QString name = QString::fromLatin1(kHostServiceName);
  const QDBusMessage call = QDBusMessage::createMethodCall(
      name, QString::fromLatin1(kHostObjectPath), name, QStringLiteral("Pim_WallpaperFilename"));
  const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
  ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
  EXPECT_EQ(answer.arguments().value(0).toString(), QString());
}

}  // namespace
}  // namespace keyfade::test
