/*
 * Builds the bash completion script as one string from the option table, so a new table row
 * reaches the script without a change here. One pass over the rows collects the typed names for
 * the option list and sorts the options that take a value into `case` branches on the previous
 * word. Those pieces and the file name pattern then fill the script's template.
 */
#include "batch/completion_script.h"

#include <QStringList>

#include "batch/option_table.h"

namespace keyfade::batch {
namespace {

// The image files offered as inputs, in either case.
constexpr const char* kImageExtensions[] = {"png", "jpg", "jpeg", "webp", "tif", "tiff", "bmp",
                                            "gif", "tga", "ppm",  "pgm",  "pbm", "xpm",  "xbm"};

QStringList TypedNames(const OptionRow& row) {
  QStringList names;
  if (!row.shortName.isEmpty()) names << QStringLiteral("-") + row.shortName;
  if (!row.longName.isEmpty()) names << QStringLiteral("--") + row.longName;
  return names;
}

// One `case` branch: the names as a pattern, then its body.
QString Branch(const QStringList& names, const QString& body) {
  return QStringLiteral("    %1)\n%2      return\n      ;;\n")
      .arg(names.join(QStringLiteral(" | ")), body);
}

}  // namespace

QString BashCompletionScript() {
  QString branches;
  QStringList freeValues;
  QStringList allNames;
  for (const OptionRow& row : OptionTable()) {
    allNames << TypedNames(row);
    // A flag gets no branch, so the word after it is completed as an option or an input file.
    if (row.valueName.isEmpty()) continue;
    switch (row.completion) {
      case ValueCompletion::Files:
        branches += Branch(TypedNames(row), QStringLiteral("      _filedir\n"));
        break;
      case ValueCompletion::Choices:
        branches += Branch(TypedNames(row),
                           QStringLiteral("      COMPREPLY=($(compgen -W '%1' -- \"$cur\"))\n")
                               .arg(row.choices.join(u' ')));
        break;
      case ValueCompletion::None:
        freeValues << TypedNames(row);
        break;
    }
  }
  // These options share one branch that returns with no suggestions, instead of falling through to
  // the image files. With no names, the branch would have an empty pattern, which bash rejects.
  if (!freeValues.isEmpty()) {
    branches +=
        Branch(freeValues, QStringLiteral("      # A value of the user's own: colours, positions, "
                                          "numbers.\n"));
  }
  QStringList patterns;
  for (const char* extension : kImageExtensions) {
    const QString lower = QString::fromLatin1(extension);
    patterns << lower << lower.toUpper();
  }
  // The three texts go in through a single `arg` call, so a percent sign and digit inside one of
  // them is not taken for a placeholder.
  return QStringLiteral(
             "# bash completion for keyfade-batch\n"
             "\n"
             "_keyfade_batch() {\n"
             "  local cur prev words cword\n"
             "  _init_completion -s || return\n"
             "\n"
             "  case $prev in\n"
             "%1"
             "  esac\n"
             "  $split && return\n"
             "\n"
             "  if [[ $cur == -* ]]; then\n"
             "    COMPREPLY=($(compgen -W '%2' -- \"$cur\"))\n"
             "    return\n"
             "  fi\n"
             "  _filedir '@(%3)'\n"
             "} && complete -F _keyfade_batch keyfade-batch\n")
      .arg(branches, allNames.join(u' '), patterns.join(u'|'));
}

}  // namespace keyfade::batch
