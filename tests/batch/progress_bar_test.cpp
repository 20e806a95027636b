// The progress bar: its line, and that it draws only on a terminal and after its delay.

#include <cstdio>
#include <gtest/gtest.h>

#include "batch/progress_bar.h"

namespace keyfade::batch {
namespace {

TEST(ProgressLine, FillsInProportionAndFitsTheTerminal) {
  EXPECT_EQ(ProgressLine(0, 4, 80, QStringLiteral("a.png")),
            QStringLiteral("[..............................] 0/4 a.png"));
  EXPECT_EQ(ProgressLine(2, 4, 80, QStringLiteral("a.png")),
            QStringLiteral("[###############...............] 2/4 a.png"));
  EXPECT_EQ(ProgressLine(12, 12, 80, QString()),
            QStringLiteral("[##############################] 12/12 "));
  EXPECT_EQ(ProgressLine(3, 12, 80, QString()),
            QStringLiteral("[#######.......................]  3/12 "));
  // Never wider than the terminal less one column, however narrow, and never negative.
  for (int columns : {0, 1, 5, 12, 20}) {
    EXPECT_LE(ProgressLine(1, 2, columns, QStringLiteral("long-name.png")).size(),
              std::max(0, columns - 1));
  }
  EXPECT_EQ(ProgressLine(5, 0, 80, QString()), QStringLiteral("[##############################] 1/1 "));
}

QString Written(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  QByteArray bytes;
  char buffer[256];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  return QString::fromLocal8Bit(bytes);
}

TEST(ProgressBar, DrawsOnATerminalAndClearsItsLineForMessagesAndAtTheEnd) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    ProgressBar bar(file, true, 2, 40, 0);
    bar.Advance(QStringLiteral("a"));
    bar.Message(QStringLiteral("oops"));
    bar.Advance(QStringLiteral("b"));
  }
  const QString text = Written(file);
  const QString clear = QStringLiteral("\r\033[K");
  EXPECT_TRUE(text.startsWith(clear + ProgressLine(1, 2, 40, QStringLiteral("a"))));
  EXPECT_TRUE(text.contains(clear + QStringLiteral("oops\n") + clear));
  EXPECT_TRUE(text.endsWith(ProgressLine(2, 2, 40, QStringLiteral("b")) + clear));
  std::fclose(file);
}

TEST(ProgressBar, SilentWhenNotATerminalOrBeforeItsDelay) {
  for (const bool terminal : {false, true}) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
      ProgressBar bar(file, terminal, 3, 40, terminal ? 60'000 : 0);
      bar.Advance(QStringLiteral("a"));
      bar.Message(QStringLiteral("oops"));
    }
    EXPECT_EQ(Written(file), QStringLiteral("oops\n")) << "terminal " << terminal;
    std::fclose(file);
  }
}

}  // namespace
}  // namespace keyfade::batch
