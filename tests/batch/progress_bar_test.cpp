// The progress bar: its line, and that it draws only on a terminal and after its delay.

#include "batch/progress_bar.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace keyfade::batch {
namespace {

TEST(ProgressLine, FillsInProportionAndFitsTheTerminal) {
  EXPECT_EQ(ProgressLine(0, 4, 80, QStringLiteral("0/2 files")),
            QStringLiteral("[..............................] 0/2 files"));
  // Half of the work fills 15 of the 30 cells; at 80 columns there is room for the whole bar and
  // its text.
  EXPECT_EQ(ProgressLine(2, 4, 80, QStringLiteral("1/2 files")),
            QStringLiteral("[###############...............] 1/2 files"));
  EXPECT_EQ(ProgressLine(12, 12, 80, QString()),
            QStringLiteral("[##############################] "));
  // Never wider than the terminal less one column, however narrow, and never negative.
  for (int columns : {0, 1, 5, 12, 20}) {
    // With 0 or 1 columns the limit is 0, so the line must be empty; with 12 it may hold 11
    // characters at most.
    EXPECT_LE(ProgressLine(1, 2, columns, QStringLiteral("3/10 files, 1 failed")).size(),
              std::max(0, columns - 1));
  }
  // A total of zero counts as complete and gives a full bar, so the proportion must not be taken
  // by dividing by it.
  EXPECT_EQ(ProgressLine(5, 0, 80, QString()), QStringLiteral("[##############################] "));
}

// One file in all gives the singular "file", and failures and time are left out when there are
// none. Seconds become minutes, then hours with padded minutes: 3725 is 3600 + 2 * 60 + 5, hence
// 1:02:05.
TEST(ProgressStatus, FilesFailedAndTimeLeft) {
  const struct {
    int ended, failed, files;
    std::optional<long long> left;
    const char* text;
  } cases[] = {
      {0, 0, 1, std::nullopt, "0/1 file"},
      {3, 0, 10, std::nullopt, "3/10 files"},
      {3, 1, 10, 42, "3/10 files, 1 failed, 0:42 left"},
      {0, 0, 30, 61, "0/30 files, 1:01 left"},
      {5, 5, 30, 3725, "5/30 files, 5 failed, 1:02:05 left"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressStatus(c.ended, c.failed, c.files, c.left), QString::fromUtf8(c.text));
  }
}

// Flushes what is still buffered, then reads the file from its start. The file stays open, and
// closing it is left to the caller.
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
    // The inner scope ends the bar before the file is read, so that the clearing done at its
    // destruction is in the text too. A delay of 0 lets the first step draw at once.
    ProgressBar bar(file, true, 2, 2, 40, 0);
    bar.Advance(1);
    bar.Message(QStringLiteral("oops"));
    // True marks the file as failed, which is why the count reads "1/2 files, 1 failed" before the
    // second file ends.
    bar.FileEnded(true);
    bar.Advance(1);
    bar.FileEnded(false);
  }
  const QString text = Written(file);
  const QString clear = QStringLiteral("\r\033[K");
  EXPECT_TRUE(text.startsWith(clear + ProgressLine(1, 2, 40, QStringLiteral("0/2 files"))))
      << text.toStdString();
  // The message takes the place of the bar's line: clear, text, newline, and then the clear that
  // begins the next drawing.
  EXPECT_TRUE(text.contains(clear + QStringLiteral("oops\n") + clear));
  EXPECT_TRUE(text.contains(QStringLiteral("1/2 files, 1 failed")));
  EXPECT_TRUE(text.endsWith(ProgressLine(2, 2, 40, QStringLiteral("2/2 files, 1 failed")) + clear))
      << text.toStdString();
  std::fclose(file);
}

TEST(ProgressBar, SilentWhenNotATerminalOrBeforeItsDelay) {
  for (const bool terminal : {false, true}) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
      // Each round leaves just one reason for silence: no terminal but no delay either, then a
      // terminal with a delay of a minute. The message must still come out, without any escape
      // codes.
      ProgressBar bar(file, terminal, 3, 1, 40, terminal ? 60'000 : 0);
      bar.Advance(1);
      bar.Message(QStringLiteral("oops"));
    }
    EXPECT_EQ(Written(file), QStringLiteral("oops\n")) << "terminal " << terminal;
    std::fclose(file);
  }
}

}  // namespace
}  // namespace keyfade::batch
