// The host's command line: options, files and the errors of bad usage.
#include "host/command_line.h"

#include <QtTest>

using namespace keyfade;

// Qt Test runs parses() once for each row that parses_data() adds, and namesTheFilesNotOpened()
// once on its own.
class HostCommandLineTest : public QObject {
  Q_OBJECT
 private slots:
  void parses_data() {
    // The names and types here must match the QFETCH and QTEST uses in parses(), and each row
    // streams its values in this column order.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("version");
    QTest::addColumn<QString>("wallpaper");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("error");
    const QStringList none;
    QTest::newRow("nothing") << none << false << false << "" << none << "";
    QTest::newRow("files in order") << QStringList{"b.png", "a.jpg"} << false << false << ""
                                    << QStringList{"b.png", "a.jpg"} << "";
    // Both spellings are accepted and the later one wins, while x.png between them still counts as
    // a file.
    QTest::newRow("wallpaper, two forms")
        << QStringList{"--wallpaper", "w 1.png", "x.png", "--wallpaper=w2.png"} << false << false
        << "w2.png" << QStringList{"x.png"} << "";
    // Only the first -- is dropped; the second comes after it and so is a file like the rest.
    QTest::newRow("after -- every argument is a file")
        << QStringList{"--", "--help", "-x.png", "--"} << false << false << ""
        << QStringList{"--help", "-x.png", "--"} << "";
    // The argument after --wallpaper is taken whatever it looks like, so help stays false.
    QTest::newRow("the wallpaper's value is not an option")
        << QStringList{"--wallpaper", "--help"} << false << false << "--help" << none << "";
    QTest::newRow("a lone dash is a file")
        << QStringList{"-"} << false << false << "" << QStringList{"-"} << "";
    // An unknown option records an error but does not stop parsing: -h still sets help, and
    // offscreen, not being taken as a value of -platform, lands among the files.
    QTest::newRow("help after an unknown option")
        << QStringList{"-platform", "offscreen", "-h"} << true << false << ""
        << QStringList{"offscreen"} << "unknown option -platform";
    QTest::newRow("version") << QStringList{"a.png", "--version"} << false << true << ""
                             << QStringList{"a.png"} << "";
    // The error leaves what was parsed before it in place, here a.png.
    QTest::newRow("wallpaper without a file")
        << QStringList{"a.png", "--wallpaper"} << false << false << "" << QStringList{"a.png"}
        << "--wallpaper needs a file";
    QTest::newRow("first error is kept") << QStringList{"--bad", "--worse"} << false << false << ""
                                         << none << "unknown option --bad";
  }
  void parses() {
    QFETCH(QStringList, arguments);
    const HostCommandLine line = ParseHostCommandLine(arguments);
    // QTEST compares with the current row's value in the named column.
    QTEST(line.help, "help");
    QTEST(line.version, "version");
    QTEST(line.wallpaper, "wallpaper");
    QTEST(line.files, "files");
    QTEST(line.error, "error");
  }

  void namesTheFilesNotOpened() {
    HostCommandLine line;
    line.files = QStringList{"a.png"};
    // With one file nothing is left over, so the note is empty.
    QCOMPARE(FilesNotOpenedNote(line), QString());
    line.files << "b.png"
               << "c d.png";
    QCOMPARE(FilesNotOpenedNote(line),
             QStringLiteral("one image at a time: opened a.png; not opened: b.png, c d.png"));
    // The line break in the name must come out as a backslash and an n, which keeps the note on
    // one line.
    line.files << QStringLiteral("e\nf.png");
    QCOMPARE(FilesNotOpenedNote(line), QStringLiteral("one image at a time: opened a.png; not "
                                                      "opened: b.png, c d.png, e\\nf.png"));
  }
};

// No application object is created, so the parser has to work from the list it is given alone.
QTEST_APPLESS_MAIN(HostCommandLineTest)
#include "command_line_test.moc"
