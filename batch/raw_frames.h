#pragma once
// Keying raw video frames in a pipe: RGBA frames of one size, one after another, from one
// descriptor to another, each written in the same layout with its alpha keyed.

#include "batch/batch_options.h"

namespace keyfade::batch {

// Reads frames of options.raw's size (4 bytes a pixel, R G B A, rows top to bottom) from
// `in` until it ends, and writes each keyed frame to `out`. --pick takes the key colour
// from the first frame and keeps it for every frame. Gives the exit status: 0 when every
// frame was whole; 1 with a message when the input ends inside a frame (the whole frames
// before it are written) or cannot be read; 1 without one when `out`'s reader has gone.
// A full pipe on either side makes it wait.
int RunRawFrames(const BatchOptions& options, int in, int out);

}  // namespace keyfade::batch
