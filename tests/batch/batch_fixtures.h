#pragma once
// Fixtures for running keyfade-batch end to end: the program run with a bound, small
// images made here, and the alpha that the keying engine gives for them.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include "keying/build_alpha_plane.h"

namespace keyfade::batch::testing {

struct ToolRun {
  int exitCode = -1;  // -1 when it crashed or did not end in time
  QString standardOutput;
  QString standardError;
  QByteArray outputBytes;  // standard output as it came
};
// Runs the program with `arguments`, `input` on its standard input, and waits 60 s at most.
ToolRun RunTool(const QStringList& arguments, const QByteArray& input = QByteArray());

// Runs `script` with bash (the program's path in $TOOL), 60 s at most; gives its exit
// status and standard error as for the tool.
ToolRun RunShell(const QString& script, const QString& workingDirectory);

// Inserts a chunk of `type` with `data` after the PNG's header chunk, with a good CRC or,
// when `badCrc`, a wrong one.
QByteArray WithChunk(const QByteArray& png, const char* type, const QByteArray& data,
                     bool badCrc = false);

// An 8 x 5 RGBA image with every pixel's colour and alpha different, including colour
// under an alpha of 0, and pixels 10 and 22 apart in red from the colour (30, 60, 90).
QImage SampleImage();

// The alpha bytes that the plain keying loop gives for `image`'s colour planes.
QByteArray ExpectedAlpha(const QImage& image, const PassSettings& settings);

// `image` in Format_RGBA8888, or a null image when `path` holds none.
QImage ReadBack(const QString& path);

QByteArray Encoded(const QImage& image, const char* format);
// A valid PNG whose header claims width x height pixels.
QByteArray PngClaimingSize(quint32 width, quint32 height);
// `png` with its chunks and checksums sound but its compressed image data damaged.
QByteArray PngWithDamagedData(const QByteArray& png);

void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

}  // namespace keyfade::batch::testing
