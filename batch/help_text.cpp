#include "batch/help_text.h"

#include "batch/batch_options.h"
#include "keying/key_parameters.h"

namespace keyfade::batch {
namespace {

QString KeyTypeText(std::size_t index) {
  return QString::fromUtf8(kKeyTypeTexts[index].data(),
                           static_cast<qsizetype>(kKeyTypeTexts[index].size()));
}

}  // namespace

QString HelpText() {
  return QStringLiteral(
             "Usage: keyfade-batch INPUT -o OUTPUT (--key COLOUR | --pick X,Y) [OPTION...]\n"
             "  or:  keyfade-batch INPUT... -o DIR (--key COLOUR | --pick X,Y) [OPTION...]\n"
             "  or:  keyfade-batch --raw WxH (--key COLOUR | --pick X,Y) [OPTION...] < FRAMES\n"
             "\n"
             "Keys the alpha of every pixel by its colour's distance from a key colour: 255 for\n"
             "the key colour, falling towards 0 the further a pixel lies from it, exactly as the\n"
             "Color key to alpha filter computes it. The colour channels are kept as they are.\n"
             "\n"
             "  -o, --output PATH    the output image, or - for a PNG on standard output. With\n"
             "                       several inputs, a directory (made when missing, as is one\n"
             "                       ending in /); each input is written there under its own name\n"
             "                       with .png. An INPUT of - is read from standard input\n"
             "  --key R,G,B          the key colour, three bytes 0 to 255, or #RRGGBB in hex\n"
             "  --pick X,Y           the key colour is the input's pixel at X,Y (0-based pixels)\n"
             "  --sample N           with --pick: the average of the N x N square around X,Y,\n"
             "                       N odd, clipped at the image's edges (default 1)\n"
             "  --type NAME          how colours are compared, in any case: \"%1\" (rgb,\n"
             "                       the default), \"%2\" (hsv), \"%3\" (h),\n"
             "                       \"%4\" (s) or \"%5\" (v)\n"
             "  --tolerance N        %6 to %7, default %8; higher keeps more pixels opaque\n"
             "  --curve              Non-linear tolerance\n"
             "  --invert             invert the keyed alpha (the key colour turns transparent)\n"
             "  --combine MODE       how the keyed alpha meets the input's own alpha: replace\n"
             "                       (the default), multiply or min\n"
             "  --mask               write the alpha alone, as a greyscale image\n"
             "  -j, --jobs N         key N files side by side (default: one per core it may use)\n"
             "  --memory SIZE        the most that the files in flight may take, as 512M or 8G\n"
             "                       (default: half of physical memory). A file that does not fit\n"
             "                       beside the others waits for them\n"
             "  --compression N      PNG's deflate level, 0 (none, fastest) to 9 (default %9)\n"
             "  --raw WxH            read raw RGBA frames of W x H pixels from standard input and\n"
             "                       write each keyed frame to standard output in the same\n"
             "                       layout; --pick takes the key from the first frame\n"
             "  -h, --help           show this text\n"
             "  --version            show the version\n"
             "\n"
             "The output's format follows its extension, PNG when it has none. PNG, WebP\n"
             "(lossless) and TIFF keep 8-bit alpha and every colour under it; other formats are\n"
             "refused unless --mask is given. Input with more than 8 bits a channel is keyed\n"
             "and written with 8, with a warning. EXIF orientation is applied before --pick\n"
             "and keying. Each output is written to a temporary file beside it and renamed into\n"
             "place once complete, so a failure leaves no partial file and an old file intact.\n"
             "A progress bar is shown on standard error when it is a terminal and the work is\n"
             "long.\n"
             "\n"
             "Exit status: 0 success; 1 an input could not be read or keyed, or an output could\n"
             "not be written (the other inputs are still done), or standard output was\n"
             "closed; 2 bad usage. The outputs, messages and exit status are the same for\n"
             "every -j.\n")
      .arg(KeyTypeText(0), KeyTypeText(1), KeyTypeText(2), KeyTypeText(3), KeyTypeText(4))
      .arg(kToleranceMin)
      .arg(kToleranceMax)
      .arg(kToleranceDefault)
      .arg(kDefaultCompression);
}

QString VersionText() { return QStringLiteral("keyfade-batch " KEYFADE_VERSION "\n"); }

}  // namespace keyfade::batch
