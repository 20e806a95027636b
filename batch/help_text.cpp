#include "batch/help_text.h"

namespace keyfade::batch {

QString HelpText() {
  return QStringLiteral(
      "Usage: keyfade-batch INPUT -o OUTPUT (--key COLOUR | --pick X,Y) [OPTION...]\n"
      "  or:  keyfade-batch INPUT... -o DIR (--key COLOUR | --pick X,Y) [OPTION...]\n"
      "\n"
      "Keys the alpha of every pixel by its colour's distance from a key colour: 255 for\n"
      "the key colour, falling towards 0 the further a pixel lies from it, exactly as the\n"
      "Color key to alpha filter computes it. The colour channels are kept as they are.\n"
      "\n"
      "  -o, --output PATH    the output image. With several inputs, an existing directory;\n"
      "                       each input is written there under its own name with .png\n"
      "  --key R,G,B          the key colour, three bytes 0 to 255, or #RRGGBB in hex\n"
      "  --pick X,Y           the key colour is the input's pixel at X,Y (0-based pixels)\n"
      "  --sample N           with --pick: the average of the N x N square around X,Y,\n"
      "                       N odd, clipped at the image's edges (default 1)\n"
      "  --type NAME          how colours are compared: \"RGB difference\" (rgb, the\n"
      "                       default), \"HSV difference\" (hsv), \"H difference\" (h),\n"
      "                       \"S difference\" (s) or \"V difference\" (v)\n"
      "  --tolerance N        1 to 255, default 128; higher keeps more pixels opaque\n"
      "  --curve              Non-linear tolerance\n"
      "  --invert             invert the keyed alpha (the key colour turns transparent)\n"
      "  --combine MODE       how the keyed alpha meets the input's own alpha: replace\n"
      "                       (the default), multiply or min\n"
      "  --mask               write the alpha alone, as a greyscale image\n"
      "  -h, --help           show this text\n"
      "  --version            show the version\n"
      "\n"
      "The output's format follows its extension, PNG when it has none. Only PNG keeps\n"
      "8-bit alpha and every colour under it; other formats are refused unless --mask is\n"
      "given. Each output is written to a temporary file beside it and renamed into\n"
      "place once complete, so a failure leaves no partial file and an old file intact.\n"
      "A progress bar is shown on standard error when it is a terminal and the work is\n"
      "long.\n"
      "\n"
      "Exit status: 0 success; 1 an input could not be read or keyed, or an output could\n"
      "not be written (the other inputs are still done); 2 bad usage.\n");
}

QString VersionText() { return QStringLiteral("keyfade-batch " KEYFADE_VERSION "\n"); }

}  // namespace keyfade::batch
