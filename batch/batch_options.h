#pragma once
// What the command line asks for. ParseBatchOptions is a pure function of the arguments:
// it reads no file and prints nothing, so that anything may be handed to it.

#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "batch/option_values.h"
#include "keying/alpha_combine.h"
#include "keying/key_distance.h"
#include "keying/key_parameters.h"
#include "keying/key_type.h"

namespace keyfade::batch {

// The name that stands for standard input as an input and for standard output as -o.
inline constexpr QLatin1String kStandardStream("-");

// The default deflate level of PNG outputs, chosen by measurement on 1920 x 1080 photos:
// level 6 (zlib's own default) comes within 2 % of the size that ImageMagick writes, level
// 5 within 4 % at two thirds of the time, and levels 1 to 4 are 6 to 22 % larger.
inline constexpr int kDefaultCompression = 6;

struct BatchOptions {
  QStringList inputs;                 // "-" is standard input; empty with --raw
  QString output;                     // a file, "-", or a directory (several inputs)
  std::optional<KeyColor> key;        // --key; exactly one of key and pick is set
  std::optional<PixelPosition> pick;  // --pick
  int sample = 1;                     // odd; the side of the square averaged around pick
  KeyType type = KeyType::RgbDifference;
  int tolerance = kToleranceDefault;  // the slider's value, kToleranceMin..kToleranceMax
  bool curve = false;                 // "Non-linear tolerance"
  Combine combine = Combine::Replace;
  bool invert = false;                    // 255 - keyed alpha, before combining
  bool mask = false;                      // write the alpha alone, as a greyscale image
  int jobs = 0;                           // -j: files side by side; 0 is one per core
  std::uint64_t memory = 0;               // --memory in bytes; 0 is half of physical memory
  int compression = kDefaultCompression;  // PNG deflate level, 0..9
  std::optional<QSize> raw;               // --raw WxH: RGBA frames from stdin to stdout
};

struct ParsedCommandLine {
  enum class Action { Run, Help, Version, BadUsage };
  Action action = Action::BadUsage;
  BatchOptions options;  // meaningful for Run
  QString error;         // one line, for BadUsage
};

// `arguments` are those after the program's name.
ParsedCommandLine ParseBatchOptions(const QStringList& arguments);

}  // namespace keyfade::batch
