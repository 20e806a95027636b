/*
 * Renders the --help and --version texts. The option part is generated from the rows of the option
 * table, laid out in two columns: the names on the left, the help lines on the right. HelpText
 * sets that part between fixed prose for the usage and the file formats, so a new row shows up
 * without any change here, while the prose has to be edited by hand.
 */
#include "batch/help_text.h"

#include "batch/option_table.h"

namespace keyfade::batch {
namespace {

// The column where each option's help starts.
constexpr qsizetype kHelpColumn = 23;

// "-o, --output PATH", "--key R,G,B", "-h, --help".
QString NamesAndValue(const OptionRow& row) {
  // An absent short or long name is left out before joining, so no stray comma or lone dash
  // appears. A flag has no value name and ends after its names.
  QStringList names;
  if (!row.shortName.isEmpty()) names << QStringLiteral("-") + row.shortName;
  if (!row.longName.isEmpty()) names << QStringLiteral("--") + row.longName;
  QString text = names.join(QStringLiteral(", "));
  if (!row.valueName.isEmpty()) text += u' ' + row.valueName;
  return text;
}

QString OptionLines() {
  QString lines;
  for (const OptionRow& row : OptionTable()) {
    // "  -o, --output PATH" has 19 characters, so it is padded to 22 and given one more blank, and
    // its help starts at column 23. The longest text that stays on the line has 21 characters,
    // which leaves two blanks before the help.
    QString names = QStringLiteral("  ") + NamesAndValue(row);
    // A name too long for its column gets a line of its own.
    names = names.size() < kHelpColumn - 1 ? names.leftJustified(kHelpColumn - 1) + u' '
                                           : names + u'\n' + QString(kHelpColumn, u' ');
    const QStringList helpLines = row.help.split(u'\n');
    for (qsizetype i = 0; i < helpLines.size(); ++i) {
      // The first help line follows the names; later ones are indented by 23 blanks to line up
      // under it. Splitting an empty help still gives one empty line, so such a row keeps its
      // names.
      lines += (i == 0 ? names : QString(kHelpColumn, u' ')) + helpLines[i] + u'\n';
    }
  }
  return lines;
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
             "Color key to alpha filter computes it. The colour channels are kept as they are\n"
             "unless --unblend cleans the edges. The steps run in this order: each key's alpha,\n"
             "the highest of them, --invert, --combine, --unblend, --levels, --grow, --choke,\n"
             "--feather.\n"
             "\n") +
         OptionLines() +
         QStringLiteral(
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
             "every -j.\n");
}

// The pieces are joined as adjacent literals at compile time, so KEYFADE_VERSION must expand to a
// string literal.
QString VersionText() { return QStringLiteral("keyfade-batch " KEYFADE_VERSION "\n"); }

}  // namespace keyfade::batch
