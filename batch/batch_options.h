#pragma once
// What the command line asks for. ParseBatchOptions is a pure function of the arguments:
// it reads no file and prints nothing, so that anything may be handed to it.

#include <QString>
#include <QStringList>
#include <optional>

#include "batch/option_values.h"
#include "keying/alpha_combine.h"
#include "keying/key_distance.h"
#include "keying/key_type.h"

namespace keyfade::batch {

struct BatchOptions {
  QStringList inputs;
  QString output;                      // a file, or with several inputs a directory
  std::optional<KeyColor> key;         // --key; exactly one of key and pick is set
  std::optional<PixelPosition> pick;   // --pick
  int sample = 1;                      // odd; the side of the square averaged around pick
  KeyType type = KeyType::RgbDifference;
  int tolerance = 128;                 // the slider's value, 1..255
  bool curve = false;                  // "Non-linear tolerance"
  Combine combine = Combine::Replace;
  bool invert = false;                 // 255 - keyed alpha, before combining
  bool mask = false;                   // write the alpha alone, as a greyscale image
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
