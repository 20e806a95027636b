/*
 * Builds the table that describes the command line, once, on the first call for it. Rows are added
 * in turn: helpers take a setting's name, range and relations from the catalogue and attach a
 * reader, while options with a syntax of their own get their row and reader written out. A reader
 * turns the typed text into a value, stores it in the options and gives back an empty text, or
 * else gives the words that say why it refused. A sweep of the catalogue then adds the request
 * settings still without a row, so it depends on the rows added before it.
 */
#include "batch/option_table.h"

#include <algorithm>
#include <climits>
#include <string>

namespace keyfade::batch {
namespace {

// A flag's reader: sets its member.
template <auto member>
QString Set(const QString&, BatchOptions& options) {
  // A flag has no text to check, so the value goes unread and the empty answer always means that
  // it was taken.
  options.*member = true;
  return {};
}

// The widest line of a row's help that the table wraps itself (the column before it is
// kHelpColumn wide in --help).
constexpr qsizetype kHelpWidth = 63;

// The length goes along because a string_view need not end in a zero byte.
QString Words(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string OptionName(const SettingEntry& entry) {
  return "--" + std::string(entry.names.batchOption);
}

// The batch tool's words for the catalogue's problems: settings named as options.
const ProblemWords kOptionWords{.name = OptionName, .on = OptionName};

// Joins words that Wrapped keeps on one line.
constexpr char16_t kUnbroken = u'\u00a0';

// `text` broken at spaces into lines of at most kHelpWidth; kUnbroken becomes a space.
QString Wrapped(const QString& text) {
  QStringList lines;
  QString line;
  for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
    // An empty line takes any word, so a word longer than kHelpWidth gets a line to itself instead
    // of being cut. After 60 characters, a word of 2 still fits (60 + 1 + 2 = 63) and a word of 3
    // starts the next line.
    if (!line.isEmpty() && line.size() + 1 + word.size() > kHelpWidth) {
      lines << line;
      line.clear();
    }
    line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
  }
  lines << line;
  // Unbroken spaces turn back only after the splitting, or the words they join could be parted.
  // One character replaces one, so the measured widths still hold.
  return lines.join(u'\n').replace(kUnbroken, u' ');
}

// What values a setting's option takes: "(1 to 50)", "(1 to 255, default 128)".
QString RangeWords(const SettingEntry& entry, const IntSetting& offered) {
  // A maximum of the largest 32-bit number means no real upper limit, so only the lower end is
  // printed. An odd setting from 1 without a limit starts as "odd, from 1".
  QString range = offered.max == catalogue::kLargestInt32
                      ? QStringLiteral("from %1").arg(offered.min)
                      : QStringLiteral("%1 to %2").arg(offered.min).arg(offered.max);
  if (entry.odd) range = QStringLiteral("odd, ") + range;
  // Words for what zero means take the place of a numeric default. Without them, a setting whose
  // zero is off prints no default at all.
  if (!entry.zeroMeans.empty()) {
    range += QStringLiteral("; default: ") + Words(entry.zeroMeans);
  } else if (!entry.zeroIsOff) {
    range += QStringLiteral(", default %1").arg(entry.range.byDefault);
  }
  return QStringLiteral("(%1)").arg(range);
}

// The range an option offers: 1..max where 0 is off, since leaving the option out is off.
IntSetting OfferedRange(const SettingEntry& entry) {
  // Both conditions count: a setting whose zero is off but which needs no other option keeps the
  // catalogue's full range.
  return entry.zeroIsOff && entry.needs != Setting::None ? OnRange(entry.range) : entry.range;
}

QString WholeNumberRange(const IntSetting& setting) {
  return QStringLiteral("is not a whole number from %1 to %2").arg(setting.min).arg(setting.max);
}

// What a whole-number option says of a value that is not one of the setting's.
QString Refusal(const SettingEntry& entry, const IntSetting& offered) {
  if (entry.odd) return QStringLiteral("is not an odd whole number from %1").arg(offered.min);
  return WholeNumberRange(offered);
}

// A row for the catalogue's setting: its option's name, and its relation to another option
// in the catalogue's words.
OptionRow& SettingRow(std::vector<OptionRow>& rows, Setting setting) {
  // The row keeps a pointer to this entry and readers keep references to it, so the catalogue's
  // entries must outlive the table.
  const SettingEntry& entry = EntryOf(setting);
  // The reference handed back points into the vector and dies when the next row is added, so a
  // caller must finish this row first.
  OptionRow& row = rows.emplace_back();
  row.setting = &entry;
  row.longName = Words(entry.names.batchOption);
  if (entry.needs != Setting::None) {
    const SettingEntry& other = EntryOf(entry.needs);
    // Stored without dashes, in the same form as longName. The full sentence in needsWhy is worded
    // here, while the table is built, and not when the option turns out to be missing.
    row.needs = Words(other.names.batchOption);
    row.needsWhy = QString::fromStdString(WordedProblem(
        SettingProblem{.setting = setting, .rule = Rule::NeedsOn, .other = entry.needs},
        kOptionWords));
  }
  return row;
}

// The help of a setting's row: the catalogue's description, its range and what it needs,
// then the batch tool's own words, if any.
QString SettingHelp(const SettingEntry& entry, const QString& more = {}) {
  // The parts are joined first and wrapped last, so that lines break by the length of the whole
  // text. A setting offered from 1 to 50 whose zero is off and which needs --a reads "description
  // (1 to 50); needs --a". `more` is added without a separator and must bring its own punctuation.
  QString help = Words(entry.description);
  if (entry.kind == ValueKind::WholeNumber) help += u' ' + RangeWords(entry, OfferedRange(entry));
  if (entry.needs != Setting::None) {
    help += QStringLiteral("; needs ") + QString::fromStdString(OptionName(EntryOf(entry.needs)));
  }
  if (!more.isEmpty()) help += more;
  return Wrapped(help);
}

// A flag of the catalogue, which sets `member`.
template <auto member>
void FlagRow(std::vector<OptionRow>& rows, Setting setting) {
  OptionRow& row = SettingRow(rows, setting);
  row.help = SettingHelp(*row.setting);
  // The member is part of the function's type arguments, so each flag gets a plain function and
  // nothing has to be captured.
  row.read = Set<member>;
}

// Reads a whole number that the option offers and the catalogue's check takes, and hands it
// to store(options, n).
template <typename Store>
auto WholeNumberReader(const SettingEntry& entry, Store store) {
  // The range is worked out once and copied into the reader, because this local is gone by the
  // time a value is read.
  const IntSetting offered = OfferedRange(entry);
  return [&entry, offered, store](const QString& value, BatchOptions& options) {
    const std::optional<int> n = WholeNumberOf(value, offered.min, offered.max);
    // Two checks share one message: the offered range, then the catalogue's own rule for the
    // number. With 1 to 50 offered, "51" and "-3" already fail the first, while "007" passes it as
    // 7.
    if (!n || ValueProblem(entry.id, *n)) return Refusal(entry, offered);
    // Reached only after both checks, so a refused value changes nothing in the options.
    store(options, *n);
    // The reader's return type is deduced, so success has to be written as a QString; {} would not
    // compile here.
    return QString();
  };
}

// A whole-number option of the catalogue, read into `member`.
void WholeNumberRow(std::vector<OptionRow>& rows, Setting setting,
                    std::int32_t BatchOptions::*member, const QString& valueName) {
  OptionRow& row = SettingRow(rows, setting);
  row.valueName = valueName;
  row.help = SettingHelp(*row.setting);
  row.read = WholeNumberReader(*row.setting,
                               [member](BatchOptions& options, int n) { options.*member = n; });
}

// A flag or whole-number setting of the request, read into the request's own field.
void RequestRow(std::vector<OptionRow>& rows, Setting setting,
                const QString& valueName = QStringLiteral("N")) {
  OptionRow& row = SettingRow(rows, setting);
  const SettingEntry& entry = *row.setting;
  row.help = SettingHelp(entry);
  // The valueName argument is not used for a flag: the row's valueName must stay empty, since that
  // is what says the option takes no value.
  if (entry.kind == ValueKind::Flag) {
    row.read = [setting](const QString&, BatchOptions& options) {
      SetRequestValue(options, setting, 1);
      return QString();
    };
    return;
  }
  row.valueName = valueName;
  row.read = WholeNumberReader(
      entry, [setting](BatchOptions& options, int n) { SetRequestValue(options, setting, n); });
}

// A row for each flag or whole-number setting of the request that the catalogue gives an
// option and no row above gives, so that a new one is an option without a row of its own.
void MoreRequestRows(std::vector<OptionRow>& rows) {
  for (const SettingEntry& entry : kSettingsCatalogue) {
    // Only these two kinds have a generic reader. A setting of another kind needs a row written
    // out in MakeTable, or it gets no option.
    const bool simple = entry.kind == ValueKind::Flag || entry.kind == ValueKind::WholeNumber;
    // A default request serves only to ask whether the setting belongs to the request; the value
    // found there is not used.
    if (entry.names.batchOption == kNotOffered || !simple ||
        !RequestValue(KeyRequest{}, entry.id)) {
      continue;
    }
    // Compares option names and not settings, so two settings that share one option do not end up
    // with two rows. Rows added earlier in this loop count as well.
    const bool given = std::any_of(rows.begin(), rows.end(), [&entry](const OptionRow& row) {
      return row.setting != nullptr && row.setting->names.batchOption == entry.names.batchOption;
    });
    if (!given) RequestRow(rows, entry.id);
  }
}

// The values of a choice in quotes, joined: "a", "b", "c".
QString Quoted(const QStringList& texts) {
  QStringList quoted;
  for (const QString& text : texts) quoted << QStringLiteral("\"%1\"").arg(text);
  return quoted.join(QStringLiteral(", "));
}

// Row order matters in two places: MoreRequestRows looks back at the rows before it, and the
// tolerance help speaks of the histogram "below", so that row must stay after it.
std::vector<OptionRow> MakeTable() {
  using Action = ParsedCommandLine::Action;
  const QStringList types = TextsOf(kAllKeyTypeTexts);
  // Paired with `types` by index: entry i of both lists names the same key type.
  const QStringList typeShortForms = TextsOf(kKeyTypeShortForms);
  const QStringList combines = TextsOf(kCombineTexts);
  const IntSetting& channel = EntryOf(Setting::Key).range;

  std::vector<OptionRow> rows;
  {
    OptionRow& row = rows.emplace_back();
    row.shortName = QStringLiteral("o");
    row.longName = QStringLiteral("output");
    row.valueName = QStringLiteral("PATH");
    // Text put straight into help does not pass through Wrapped, so it carries its own line
    // breaks, and an edit has to keep the lines short by hand.
    row.help = QStringLiteral(
        "the output image, or - for a PNG on standard output. With\n"
        "several inputs, a directory (made when missing, as is one\n"
        "ending in /); each input is written there under its own name\n"
        "with .png. An INPUT of - is read from standard input");
    row.completion = ValueCompletion::Files;
    // A file name may begin or end with a blank, which trimming would turn into another name.
    row.path = true;
    row.read = [](const QString& value, BatchOptions& options) {
      options.output = value;
      return QString();
    };
  }
  RequestRow(rows, Setting::Screen);
  {
    OptionRow& row = SettingRow(rows, Setting::Key);
    row.valueName = QStringLiteral("R,G,B");
    row.help = QStringLiteral(
                   "the key colour, three bytes %1 to %2, or #RRGGBB in hex. --key\n"
                   "and --pick may each be given again, up to %3 keys in all:\n"
                   "a pixel takes the highest alpha of them, the first on a tie")
                   .arg(channel.min)
                   .arg(channel.max)
                   .arg(row.setting->most);
    row.repeatable = true;
    // Worded once and captured by value, because the reader outlives this function and a reference
    // to the local would dangle.
    const QString refusal = QStringLiteral("is not R,G,B (bytes %1 to %2) or #RRGGBB")
                                .arg(channel.min)
                                .arg(channel.max);
    row.read = [refusal](const QString& value, BatchOptions& options) {
      // `key` holds only the last colour read, while keySources gathers colours and picks together
      // in the order they are read. That order carries the help's rule that the first key wins a
      // tie, so --key 0,255,0 followed by --pick 3,4 gives the colour first and the position
      // second.
      options.key = KeyColorOf(value);
      if (!options.key) return refusal;
      options.keySources.push_back(KeySource{options.key, {}});
      return QString();
    };
  }
  {
    OptionRow& row = SettingRow(rows, Setting::Pick);
    row.valueName = QStringLiteral("X,Y");
    row.help = QStringLiteral("the key colour is the input's pixel at X,Y (0-based pixels)");
    row.repeatable = true;
    row.read = [](const QString& value, BatchOptions& options) {
      options.pick = PixelPositionOf(value);
      if (!options.pick) return QStringLiteral("is not X,Y (whole numbers from 0)");
      // The missing colour marks this source as a position, whose colour comes from the input's
      // pixel.
      options.keySources.push_back(KeySource{std::nullopt, *options.pick});
      return QString();
    };
  }
  WholeNumberRow(rows, Setting::Sample, &BatchOptions::sample, QStringLiteral("N"));
  {
    OptionRow& row = SettingRow(rows, Setting::Type);
    row.valueName = QStringLiteral("NAME");
    QStringList named;  // "RGB difference" (rgb, the default)
    for (qsizetype i = 0; i < types.size(); ++i) {
      // Only the spaces inside the full name are made unbroken. Wrapping can still break a line
      // before the bracket, but not within the name.
      named << QStringLiteral("\"%1\" (%2%3)")
                   .arg(QString(types[i]).replace(u' ', kUnbroken), typeShortForms[i],
                        i == row.setting->range.byDefault ? QStringLiteral(", the default")
                                                          : QString());
    }
    // Taken off so that the list reads "a, b or c". takeLast needs a list that is not empty, so
    // there must be at least one type.
    const QString last = named.takeLast();
    row.help = SettingHelp(*row.setting, QStringLiteral(". The types, in any case: %1 or %2")
                                             .arg(named.join(QStringLiteral(", ")), last));
    row.completion = ValueCompletion::Choices;
    row.choices = typeShortForms;
    // The full names are quoted because they may hold spaces, which would blur where one ends; the
    // short forms follow bare.
    const QString refusal = QStringLiteral("is none of %1, %2")
                                .arg(Quoted(types), typeShortForms.join(QStringLiteral(", ")));
    row.read = [refusal](const QString& value, BatchOptions& options) {
      const std::optional<KeyType> type = KeyTypeOf(value);
      if (!type) return refusal;
      options.type = *type;
      return QString();
    };
  }
  {
    OptionRow& row = SettingRow(rows, Setting::Tolerance);
    row.valueName = QStringLiteral("N");
    row.help = SettingHelp(*row.setting, QStringLiteral(". auto chooses it for each image (the gap "
                                                        "above what the image's border holds in "
                                                        "the histogram below) and says so on "
                                                        "standard error"));
    row.read = [](const QString& value, BatchOptions& options) {
      // The word is tried before the number. The row is not repeatable, so only one of the two
      // branches takes a value and neither has to undo what the other set.
      if (value.compare(u"auto", Qt::CaseInsensitive) == 0) {
        options.autoTolerance = true;
        return QString();
      }
      const std::optional<int> n =
          WholeNumberOf(value, kToleranceSetting.min, kToleranceSetting.max);
      // The shared range message gets an ending of its own, since this option also takes a word:
      // "is not a whole number from ... to ..., nor auto".
      if (!n) return WholeNumberRange(kToleranceSetting) + QStringLiteral(", nor auto");
      options.tolerance = *n;
      return QString();
    };
  }
  RequestRow(rows, Setting::Curve);
  RequestRow(rows, Setting::Invert);
  {
    OptionRow& row = SettingRow(rows, Setting::Combine);
    row.valueName = QStringLiteral("MODE");
    // The modes between the first and the last, so four modes a, b, c, d read "a (the default), b,
    // c or d". The first text is printed as the default, so the default mode must stay at the
    // front of kCombineTexts; with fewer than three modes this middle part would be empty.
    const QString firstOthers = QStringList(combines.begin() + 1, combines.end() - 1).join(u", ");
    row.help = SettingHelp(*row.setting, QStringLiteral(": %1 (the default), %2 or %3")
                                             .arg(combines.first(), firstOthers, combines.last()));
    row.completion = ValueCompletion::Choices;
    row.choices = combines;
    const QString refusal =
        QStringLiteral("is none of %1").arg(combines.join(QStringLiteral(", ")));
    row.read = [refusal](const QString& value, BatchOptions& options) {
      const std::optional<Combine> combine = CombineOf(value);
      if (!combine) return refusal;
      options.combine = *combine;
      return QString();
    };
  }
  RequestRow(rows, Setting::Unblend, QStringLiteral("R"));
  {
    // One option for both levels: black, then white.
    OptionRow& row = SettingRow(rows, Setting::LevelsBlack);
    row.valueName = QStringLiteral("B,W");
    row.help = QStringLiteral(
                   "stretch the alpha: B and below become 0, W and above 255\n"
                   "(%1 <= B < W <= %2)")
                   .arg(kLevelsBlackSetting.min)
                   .arg(kLevelsWhiteSetting.max);
    const QString refusal = QStringLiteral("is not B,W (whole numbers %1 to %2, B below W)")
                                .arg(kLevelsBlackSetting.min)
                                .arg(kLevelsWhiteSetting.max);
    row.read = [refusal](const QString& value, BatchOptions& options) {
      const std::optional<std::pair<int, int>> levels = LevelsOf(value);
      if (!levels) return refusal;
      // Both levels are stored together, after the pair has passed as a whole, so one level never
      // changes without the other.
      options.levelsBlack = levels->first;
      options.levelsWhite = levels->second;
      return QString();
    };
  }
  RequestRow(rows, Setting::Grow, QStringLiteral("R"));
  RequestRow(rows, Setting::Choke, QStringLiteral("R"));
  RequestRow(rows, Setting::Feather, QStringLiteral("R"));
  // Must come after the request rows above. Moved before them, it would find their options missing
  // and add them, and the later calls would then add them a second time.
  MoreRequestRows(rows);
  {
    OptionRow& row = rows.emplace_back();
    row.longName = QStringLiteral("histogram");
    row.valueName = QStringLiteral("FILE");
    row.help = QStringLiteral(
                   "write the input's pixels counted by the lowest tolerance that\n"
                   "keeps them, as CSV: tolerance,first_kept,kept for %1 to %2\n"
                   "(kept: the pixels above alpha 0 at that tolerance)")
                   .arg(kToleranceSetting.min)
                   .arg(kToleranceSetting.max);
    row.completion = ValueCompletion::Files;
    row.path = true;
    row.read = [](const QString& value, BatchOptions& options) {
      // An empty name is refused here, at reading, and not when the file is to be written.
      if (value.isEmpty()) return QStringLiteral("is not a file name");
      options.histogram = value;
      return QString();
    };
  }
  FlagRow<&BatchOptions::mask>(rows, Setting::Mask);
  WholeNumberRow(rows, Setting::Jobs, &BatchOptions::jobs, QStringLiteral("N"));
  // back() is the row that the call above just added, so these lines must follow it directly.
  rows.back().shortName = QStringLiteral("j");
  rows.back().shortInMessages = true;
  {
    OptionRow& row = rows.emplace_back();
    row.longName = QStringLiteral("memory");
    row.valueName = QStringLiteral("SIZE");
    row.help = QStringLiteral(
        "the most that the files in flight may take, as 512M or 8G\n"
        "(default: half of physical memory). A file that does not fit\n"
        "beside the others waits for them");
    row.read = [](const QString& value, BatchOptions& options) {
      const std::optional<std::uint64_t> bytes = ByteSizeOf(value);
      // Zero gets this message too, because ByteSizeOf takes numbers from 1 only.
      if (!bytes) return QStringLiteral("is not a size such as 2G or 512M");
      options.memory = *bytes;
      return QString();
    };
  }
  WholeNumberRow(rows, Setting::Compression, &BatchOptions::compression, QStringLiteral("N"));
  // The value is still read as a whole number; the choices only feed the shell's completion. Both
  // ends are included, so a range of 0 to 9 would give ten choices.
  rows.back().completion = ValueCompletion::Choices;
  for (int level = kCompressionSetting.min; level <= kCompressionSetting.max; ++level) {
    rows.back().choices << QString::number(level);
  }
  {
    OptionRow& row = rows.emplace_back();
    row.longName = QStringLiteral("raw");
    row.valueName = QStringLiteral("WxH");
    row.help = QStringLiteral(
        "read raw RGBA frames of W x H pixels from standard input and\n"
        "write each keyed frame to standard output in the same\n"
        "layout; --pick takes the key from the first frame");
    // Frames come from standard input and go to standard output in this mode, which changes what
    // the inputs and -o can stand for.
    row.shapesTheRun = true;
    row.read = [](const QString& value, BatchOptions& options) {
      options.raw = FrameSizeOf(value);
      // The limit in the message follows the constant: kMaxFrameBytes is 512 << 20, and shifting
      // it back by 20 prints 512.
      if (!options.raw) {
        return QStringLiteral("is not WIDTHxHEIGHT (whole numbers from 1, at most %1 MB a frame)")
            .arg(kMaxFrameBytes >> 20);
      }
      return QString();
    };
  }
  {
    OptionRow& row = rows.emplace_back();
    row.shortName = QStringLiteral("h");
    row.longName = QStringLiteral("help");
    row.help = QStringLiteral("show this text");
    // This row and the version row have no reader. Calling their empty `read` would throw
    // std::bad_function_call, so the action has to be looked at first.
    row.action = Action::Help;
  }
  {
    OptionRow& row = rows.emplace_back();
    row.longName = QStringLiteral("version");
    row.help = QStringLiteral("show the version");
    row.action = Action::Version;
  }
  return rows;
}

}  // namespace

// Prefers the long name unless the row asks for its short one or has no long name. A row needs at
// least one of the two, or this gives a bare "-".
QString OptionRow::Spoken() const {
  if (longName.isEmpty() || (shortInMessages && !shortName.isEmpty())) {
    return QStringLiteral("-") + shortName;
  }
  return QStringLiteral("--") + longName;
}

// Uses the same words as the needsWhy texts in the table, so a setting is named alike wherever the
// catalogue's problem is told.
QString OptionProblem(const SettingProblem& problem) {
  return QString::fromStdString(WordedProblem(problem, kOptionWords));
}

// A local static is built on first use, even with several threads calling, and does not depend on
// the order in which globals are set up. The table is const and never grows afterwards, so
// references to its rows stay valid.
const std::vector<OptionRow>& OptionTable() {
  static const std::vector<OptionRow> table = MakeTable();
  return table;
}

}  // namespace keyfade::batch
