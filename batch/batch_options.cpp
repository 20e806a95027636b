/*
 * Turns the words of the command line into a ParsedCommandLine: QCommandLineParser splits them,
 * and the option table says how each option is named, checked and read. ParseBatchOptions drives
 * the steps: parser errors, rows with an action of their own, repeated options, then two passes of
 * ReadRow with ShapeProblem between them. ShapeProblem looks at options.raw, so the row that fills
 * it has to be read in the first pass. The row readers all write into one BatchOptions, and a
 * problem ends the parse with its text in error.
 */
#include "batch/batch_options.h"

#include <QCommandLineParser>
#include <cstdlib>

#include "batch/option_table.h"

namespace keyfade::batch {
namespace {

// Leaves action at its default, BadUsage, so setting the text is enough.
ParsedCommandLine BadUsage(const QString& error) {
  ParsedCommandLine parsed;
  parsed.error = error;
  return parsed;
}

// The names the parser knows a row by.
QStringList NamesOf(const OptionRow& row) {
  QStringList names;
  if (!row.shortName.isEmpty()) names << row.shortName;
  if (!row.longName.isEmpty()) names << row.longName;
  return names;
}

void AddOptions(QCommandLineParser& parser) {
  for (const OptionRow& row : OptionTable()) {
    parser.addOption(QCommandLineOption(NamesOf(row), QString(), row.valueName));
  }
}

// The word of the command line that named an unknown option, as it was typed.
QString TypedOption(const QStringList& arguments, const QString& name) {
  for (const QString& word : arguments) {
    // Words after a bare -- are positional, so none of them can be the unknown option.
    if (word == u"--") break;
    if (word.startsWith(u"--")) {
      // For --foo=3 and the name foo this gives --foo, without the value.
      if (word.mid(2).section(u'=', 0, 0) == name) return word.section(u'=', 0, 0);
    } else if (word.startsWith(u'-') && word.size() > 1 && word.contains(name)) {
      // An unknown letter may stand inside a cluster of short options, so the whole word is
      // quoted. The size test skips a lone -, which names a standard stream.
      return word;
    }
  }
  return QStringLiteral("--") + name;
}

// QCommandLineParser's error in our words: unknown options quoted as they were typed.
QString ParserError(const QCommandLineParser& parser, const QStringList& arguments) {
  const QStringList unknown = parser.unknownOptionNames();
  if (!unknown.isEmpty()) {
    return QStringLiteral("unknown option \"%1\"").arg(TypedOption(arguments, unknown.first()));
  }
  QString text = parser.errorText();
  // Qt's text is a sentence of its own; "Missing value after '-o'." becomes "missing value after
  // '-o'", which reads on after a prefix.
  if (text.endsWith(u'.')) text.chop(1);
  if (!text.isEmpty()) text[0] = text[0].toLower();
  return text;
}

const OptionRow& RowNamed(const QString& longName) {
  for (const OptionRow& row : OptionTable()) {
    if (row.longName == longName) return row;
  }
  std::abort();  // a name of the table's own
}

// Whether the option of this long name was given; the name must be one of the table's.
bool IsSet(const QCommandLineParser& parser, const QString& longName) {
  return parser.isSet(NamesOf(RowNamed(longName)).constFirst());
}

// Reads every value the row was given, in turn; an empty text when all were taken.
QString ReadRow(const QCommandLineParser& parser, const OptionRow& row, BatchOptions& options) {
  // Either name would do, as the parser looks values up by option and not by spelling. The name is
  // copied because the list is a temporary.
  const QString name = NamesOf(row).constFirst();
  if (!parser.isSet(name)) return {};
  if (!row.needs.isEmpty() && !IsSet(parser, row.needs)) {
    if (!row.needsWhy.isEmpty()) return row.needsWhy;
    return QStringLiteral("%1 needs %2").arg(row.Spoken(), RowNamed(row.needs).Spoken());
  }
  // A flag has no value to pass: its reader runs once with an empty text, however often the flag
  // was typed.
  if (row.valueName.isEmpty()) return row.read(QString(), options);
  for (const QString& given : parser.values(name)) {
    // One rule for every value but a path, whose blanks may be its own.
    const QString value = row.path ? given : given.trimmed();
    // Stops at the first refusal. Values taken before it stay in options, so the caller must drop
    // options when a text comes back.
    if (const QString refusal = row.read(value, options); !refusal.isEmpty()) {
      return QStringLiteral("%1 \"%2\" %3").arg(row.Spoken(), given, refusal);
    }
  }
  return {};
}

// What is wrong with the inputs, the output and the key colour's source as a whole.
QString ShapeProblem(const QCommandLineParser& parser, BatchOptions& options) {
  const bool outputGiven = IsSet(parser, QStringLiteral("output"));
  const QString output = parser.value(QStringLiteral("output"));
  options.inputs = parser.positionalArguments();
  if (options.raw) {
    // Passes no input at all or a single "-"; even "- -" is refused.
    if (!options.inputs.isEmpty() && options.inputs != QStringList{QString(kStandardStream)}) {
      return QStringLiteral("--raw reads its frames from standard input; give no input file");
    }
    if (outputGiven && output != QString(kStandardStream)) {
      return QStringLiteral("--raw writes its frames to standard output; give no -o or -o -");
    }
    if (IsSet(parser, QStringLiteral("mask"))) {
      return QStringLiteral("--raw and --mask cannot be given together");
    }
    // Whichever form was typed, later code sees exactly one input, "-".
    options.inputs = QStringList{QString(kStandardStream)};
  } else {
    if (options.inputs.isEmpty()) return QStringLiteral("no input image is given");
    if (!outputGiven || output.isEmpty()) return QStringLiteral("no output is given (-o OUTPUT)");
    if (options.inputs.count(QString(kStandardStream)) > 1) {
      return QStringLiteral("standard input (-) can be read only once");
    }
  }
  const bool key = IsSet(parser, QStringLiteral("key"));
  const bool pick = IsSet(parser, QStringLiteral("pick"));
  const bool screen = IsSet(parser, QStringLiteral("screen"));
  if (screen) {
    auto excluded = [](Setting other) {
      return OptionProblem(
          SettingProblem{.setting = Setting::Screen, .rule = Rule::Excludes, .other = other});
    };
    for (const Setting other : EntryOf(Setting::Screen).excludes) {
      if (IsSet(parser, QString::fromUtf8(
                            EntryOf(other).names.batchOption.data(),
                            static_cast<qsizetype>(EntryOf(other).names.batchOption.size())))) {
        return excluded(other);
      }
    }
    // Both options count together: one --key and one --pick already make two keys and are refused
    // beside --screen.
    if (parser.values(QStringLiteral("key")).size() + parser.values(QStringLiteral("pick")).size() >
        1) {
      return excluded(Setting::ExtraKeys);
    }
    // Trimmed and compared without case, so " AUTO " is refused just as auto is. The text comes
    // straight from the parser, so this does not depend on the row having been read.
    if (parser.value(QStringLiteral("tolerance")).trimmed().compare(u"auto", Qt::CaseInsensitive) ==
        0) {
      return excluded(Setting::Tolerance);
    }
    if (IsSet(parser, QStringLiteral("histogram"))) {
      return QStringLiteral(
          "--histogram counts the tolerances of a colour key, which --screen does not use");
    }
  }
  if (!key && !pick && !screen) {
    return QStringLiteral("give the key colour with either --key or --pick, or give --screen");
  }
  const auto keys =
      parser.values(QStringLiteral("key")).size() + parser.values(QStringLiteral("pick")).size();
  if (keys > static_cast<qsizetype>(kMaxKeys)) {
    return QStringLiteral("--key and --pick give at most %1 keys in all, not %2")
        .arg(kMaxKeys)
        .arg(keys);
  }
  // With --raw the inputs were set to the single "-" above, so the count alone would let it
  // through; hence the separate test.
  if (IsSet(parser, QStringLiteral("histogram")) && (options.raw || options.inputs.size() != 1)) {
    return QStringLiteral("--histogram writes the histogram of one image; give one input file");
  }
  return {};
}

// The rows read every --key, then every --pick; the keys go in the order they were given.
void OrderKeys(const QCommandLineParser& parser, BatchOptions& options) {
  std::vector<KeySource> colours, picks;
  for (const KeySource& source : options.keySources) {
    (source.colour ? colours : picks).push_back(source);
  }
  options.keySources.clear();
  std::size_t colour = 0, pick = 0;
  // optionNames() repeats a name for each time it was given, in typing order, which makes it the
  // merge order. For --pick P --key C --pick Q the picks are P, Q and the colours C, and the
  // result is P, C, Q. The index checks keep both cursors inside their lists.
  for (const QString& name : parser.optionNames()) {
    if (name == u"key" && colour < colours.size()) options.keySources.push_back(colours[colour++]);
    if (name == u"pick" && pick < picks.size()) options.keySources.push_back(picks[pick++]);
  }
}

}  // namespace

ParsedCommandLine ParseBatchOptions(const QStringList& arguments) {
  QCommandLineParser parser;
  // Lets -j4 mean -j with the value 4, and single letters be clustered behind one dash.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  AddOptions(parser);
  // The parser takes the first argument for the program's name.
  if (!parser.parse(QStringList{QStringLiteral("keyfade-batch")} + arguments)) {
    return BadUsage(ParserError(parser, arguments));
  }

  ParsedCommandLine parsed;
  // Returns before any value is checked, so a bad value elsewhere does not hide the help. An
  // unknown option still fails earlier, in parse().
  for (const OptionRow& row : OptionTable()) {
    if (row.action != ParsedCommandLine::Action::Run && parser.isSet(NamesOf(row).constFirst())) {
      parsed.action = row.action;
      return parsed;
    }
  }
  // Of the options given more than once, the last in the table is named.
  QString twice;
  for (const OptionRow& row : OptionTable()) {
    // Only options with a value are counted, so a flag may be repeated. Short and long spellings
    // of one option count together.
    if (!row.valueName.isEmpty() && !row.repeatable &&
        parser.values(NamesOf(row).constFirst()).size() > 1) {
      twice = QStringLiteral("%1 is given more than once").arg(row.Spoken());
    }
  }
  if (!twice.isEmpty()) return BadUsage(twice);

  BatchOptions& options = parsed.options;
  // Rows that shape the run go first, so that a wrong combination of inputs and output is reported
  // before a bad value in one of the remaining rows.
  for (const OptionRow& row : OptionTable()) {
    if (!row.shapesTheRun) continue;
    if (const QString problem = ReadRow(parser, row, options); !problem.isEmpty()) {
      return BadUsage(problem);
    }
  }
  if (const QString problem = ShapeProblem(parser, options); !problem.isEmpty()) {
    return BadUsage(problem);
  }
  for (const OptionRow& row : OptionTable()) {
    if (row.shapesTheRun) continue;
    if (const QString problem = ReadRow(parser, row, options); !problem.isEmpty()) {
      return BadUsage(problem);
    }
  }
  OrderKeys(parser, options);
  // With --raw, -o may have been left out; ShapeProblem has already refused anything but "-".
  if (options.raw) options.output = QString(kStandardStream);
  parsed.action = ParsedCommandLine::Action::Run;
  return parsed;
}

}  // namespace keyfade::batch
