#pragma once
// Keying an image file into another, as the batch tool keys one input into one output: the
// same reader, the same engine and the same writers, so the output's bytes are the batch
// tool's.

#include <pybind11/pybind11.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "keying/key_request.h"

namespace keyfade::python {

// What the batch tool's options say about one file beyond the keying request.
struct FileOutput {
  // x, y each: the request's last keys are the sample's mean colours there, in this order.
  std::vector<std::array<std::int64_t, 2>> picks;
  std::int32_t sample = 1;       // odd, from 1
  bool mask = false;             // the alpha alone, as a greyscale image
  std::int32_t compression = 6;  // PNG's and TIFF's deflate level, 0..9
  std::int32_t threads = 0;      // 0: every core
};

// Reads `source`, keys it and writes `target` (the format from its extension) through a
// temporary file renamed over it. Gives the reader's notes about the input, in plain words.
// Raises OSError (FileNotFoundError, PermissionError) naming the file it could not read or
// write, and ValueError for an output format that cannot hold the result or a pick outside
// the image. Runs without the GIL.
pybind11::list KeyFile(KeyRequest request, const std::string& source, const std::string& target,
                       const FileOutput& how);

}  // namespace keyfade::python
