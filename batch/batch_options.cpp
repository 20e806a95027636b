#include "batch/batch_options.h"

#include <QCommandLineParser>
#include <climits>

namespace keyfade::batch {
namespace {

ParsedCommandLine BadUsage(const QString& error) {
  ParsedCommandLine parsed;
  parsed.error = error;
  return parsed;
}

// Long option names.
constexpr QLatin1String kOutput("output");
constexpr QLatin1String kKey("key");
constexpr QLatin1String kPick("pick");
constexpr QLatin1String kSample("sample");
constexpr QLatin1String kType("type");
constexpr QLatin1String kTolerance("tolerance");
constexpr QLatin1String kCurve("curve");
constexpr QLatin1String kCombine("combine");
constexpr QLatin1String kInvert("invert");
constexpr QLatin1String kMask("mask");
constexpr QLatin1String kJobs("j");
constexpr QLatin1String kMemory("memory");
constexpr QLatin1String kCompression("compression");
constexpr QLatin1String kRaw("raw");
constexpr QLatin1String kHelp("help");
constexpr QLatin1String kVersion("version");

void AddOptions(QCommandLineParser& parser) {
  const auto valued = [&parser](QStringList names, const char* valueName) {
    parser.addOption(QCommandLineOption(names, QString(), QString::fromLatin1(valueName)));
  };
  valued({QStringLiteral("o"), QString(kOutput)}, "path");
  valued({QString(kKey)}, "colour");
  valued({QString(kPick)}, "x,y");
  valued({QString(kSample)}, "n");
  valued({QString(kType)}, "name");
  valued({QString(kTolerance)}, "n");
  valued({QString(kCombine)}, "mode");
  valued({QString(kJobs), QStringLiteral("jobs")}, "n");
  valued({QString(kMemory)}, "size");
  valued({QString(kCompression)}, "level");
  valued({QString(kRaw)}, "WxH");
  for (QLatin1String flag : {kCurve, kInvert, kMask, kVersion}) {
    parser.addOption(QCommandLineOption(QString(flag)));
  }
  parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QString(kHelp)}));
}

// An option's name as it is typed: "-j", "--key".
QString Dashed(QLatin1String name) {
  return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + QString(name);
}

// The word of the command line that named an unknown option, as it was typed.
QString TypedOption(const QStringList& arguments, const QString& name) {
  for (const QString& word : arguments) {
    if (word == u"--") break;
    if (word.startsWith(u"--")) {
      if (word.mid(2).section(u'=', 0, 0) == name) return word.section(u'=', 0, 0);
    } else if (word.startsWith(u'-') && word.size() > 1 && word.contains(name)) {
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
  if (text.endsWith(u'.')) text.chop(1);
  if (!text.isEmpty()) text[0] = text[0].toLower();
  return text;
}

// A size in bytes: digits with an optional K, M, G or T (powers of 1024), "B" or "iB" after.
std::optional<std::uint64_t> ByteSizeOf(QString text) {
  text = text.trimmed().toUpper();
  if (text.endsWith(QLatin1String("IB"))) {
    text.chop(2);
  } else if (text.endsWith(u'B')) {
    text.chop(1);
  }
  int shift = 0;
  if (!text.isEmpty()) {
    switch (text.back().unicode()) {
      case u'K':
        shift = 10;
        break;
      case u'M':
        shift = 20;
        break;
      case u'G':
        shift = 30;
        break;
      case u'T':
        shift = 40;
        break;
      default:
        break;
    }
  }
  if (shift != 0) text.chop(1);
  const std::optional<int> number = WholeNumberOf(text, 1, INT_MAX);
  if (!number) return std::nullopt;
  return std::uint64_t(*number) << shift;
}

// "WxH" with both from 1, and a frame of at most 2^31 bytes.
std::optional<QSize> FrameSizeOf(const QString& text) {
  const QStringList parts = text.toLower().split(u'x');
  if (parts.size() != 2) return std::nullopt;
  const std::optional<int> width = WholeNumberOf(parts[0], 1, INT_MAX);
  const std::optional<int> height = WholeNumberOf(parts[1], 1, INT_MAX);
  if (!width || !height || std::int64_t(*width) * *height > (std::int64_t{1} << 27)) {
    return std::nullopt;
  }
  return QSize(*width, *height);
}

// The one value of an option that takes a value, or an error when it was given twice.
std::optional<QString> SingleValue(const QCommandLineParser& parser, QLatin1String name,
                                   QString& error) {
  const QStringList values = parser.values(QString(name));
  if (values.size() > 1) error = QStringLiteral("%1 is given more than once").arg(Dashed(name));
  if (values.isEmpty()) return std::nullopt;
  return values.constLast();
}

std::optional<Combine> CombineOf(const QString& given) {
  const QString text = given.toLower();
  if (text == u"replace") return Combine::Replace;
  if (text == u"multiply") return Combine::Multiply;
  if (text == u"min") return Combine::Min;
  return std::nullopt;
}

}  // namespace

ParsedCommandLine ParseBatchOptions(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  AddOptions(parser);
  // The parser takes the first argument for the program's name.
  if (!parser.parse(QStringList{QStringLiteral("keyfade-batch")} + arguments)) {
    return BadUsage(ParserError(parser, arguments));
  }

  ParsedCommandLine parsed;
  if (parser.isSet(QString(kHelp))) {
    parsed.action = ParsedCommandLine::Action::Help;
    return parsed;
  }
  if (parser.isSet(QString(kVersion))) {
    parsed.action = ParsedCommandLine::Action::Version;
    return parsed;
  }

  BatchOptions& options = parsed.options;
  QString error;
  const std::optional<QString> output = SingleValue(parser, kOutput, error);
  const std::optional<QString> key = SingleValue(parser, kKey, error);
  const std::optional<QString> pick = SingleValue(parser, kPick, error);
  const std::optional<QString> sample = SingleValue(parser, kSample, error);
  const std::optional<QString> type = SingleValue(parser, kType, error);
  const std::optional<QString> tolerance = SingleValue(parser, kTolerance, error);
  const std::optional<QString> combine = SingleValue(parser, kCombine, error);
  const std::optional<QString> jobs = SingleValue(parser, kJobs, error);
  const std::optional<QString> memory = SingleValue(parser, kMemory, error);
  const std::optional<QString> compression = SingleValue(parser, kCompression, error);
  const std::optional<QString> raw = SingleValue(parser, kRaw, error);
  if (!error.isEmpty()) return BadUsage(error);

  options.inputs = parser.positionalArguments();
  if (raw) {
    options.raw = FrameSizeOf(*raw);
    if (!options.raw) {
      return BadUsage(QStringLiteral("--raw \"%1\" is not WIDTHxHEIGHT (whole numbers from 1, "
                                     "at most 512 MB a frame)")
                          .arg(*raw));
    }
    if (!options.inputs.isEmpty() && options.inputs != QStringList{QString(kStandardStream)}) {
      return BadUsage(
          QStringLiteral("--raw reads its frames from standard input; give no input "
                         "file"));
    }
    if (output && *output != QString(kStandardStream)) {
      return BadUsage(
          QStringLiteral("--raw writes its frames to standard output; give no -o "
                         "or -o -"));
    }
    if (parser.isSet(QString(kMask))) {
      return BadUsage(QStringLiteral("--raw and --mask cannot be given together"));
    }
    options.inputs = QStringList{QString(kStandardStream)};
    options.output = QString(kStandardStream);
  } else {
    if (options.inputs.isEmpty()) return BadUsage(QStringLiteral("no input image is given"));
    if (!output || output->isEmpty()) {
      return BadUsage(QStringLiteral("no output is given (-o OUTPUT)"));
    }
    options.output = *output;
    if (options.inputs.count(QString(kStandardStream)) > 1) {
      return BadUsage(QStringLiteral("standard input (-) can be read only once"));
    }
  }

  if (key && pick) {
    return BadUsage(QStringLiteral("--key and --pick cannot be given together; give one of them"));
  }
  if (!key && !pick) {
    return BadUsage(QStringLiteral("give the key colour with either --key or --pick"));
  }
  if (key) {
    options.key = KeyColorOf(*key);
    if (!options.key) {
      return BadUsage(
          QStringLiteral("--key \"%1\" is not R,G,B (bytes 0 to 255) or #RRGGBB").arg(*key));
    }
  } else {
    options.pick = PixelPositionOf(*pick);
    if (!options.pick) {
      return BadUsage(QStringLiteral("--pick \"%1\" is not X,Y (whole numbers from 0)").arg(*pick));
    }
  }
  if (sample) {
    if (!pick) return BadUsage(QStringLiteral("--sample needs --pick"));
    const std::optional<int> n = WholeNumberOf(*sample, 1, INT_MAX);
    if (!n || *n % 2 == 0) {
      return BadUsage(
          QStringLiteral("--sample \"%1\" is not an odd whole number from 1").arg(*sample));
    }
    options.sample = *n;
  }
  if (type) {
    const std::optional<KeyType> keyType = KeyTypeOf(*type);
    if (!keyType) {
      QStringList names;
      for (const std::string_view text : kKeyTypeTexts) {
        names << QStringLiteral("\"%1\"").arg(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
      }
      return BadUsage(QStringLiteral("--type \"%1\" is none of %2, rgb, hsv, h, s, v")
                          .arg(*type, names.join(QStringLiteral(", "))));
    }
    options.type = *keyType;
  }
  if (tolerance) {
    const std::optional<int> value = WholeNumberOf(*tolerance, kToleranceMin, kToleranceMax);
    if (!value) {
      return BadUsage(QStringLiteral("--tolerance \"%1\" is not a whole number from %2 to %3")
                          .arg(*tolerance)
                          .arg(kToleranceMin)
                          .arg(kToleranceMax));
    }
    options.tolerance = *value;
  }
  if (combine) {
    const std::optional<Combine> mode = CombineOf(*combine);
    if (!mode) {
      return BadUsage(
          QStringLiteral("--combine \"%1\" is none of replace, multiply, min").arg(*combine));
    }
    options.combine = *mode;
  }
  if (jobs) {
    const std::optional<int> n = WholeNumberOf(*jobs, 1, 1024);
    if (!n)
      return BadUsage(QStringLiteral("-j \"%1\" is not a whole number from 1 to 1024").arg(*jobs));
    options.jobs = *n;
  }
  if (memory) {
    const std::optional<std::uint64_t> bytes = ByteSizeOf(*memory);
    if (!bytes) {
      return BadUsage(
          QStringLiteral("--memory \"%1\" is not a size such as 2G or 512M").arg(*memory));
    }
    options.memory = *bytes;
  }
  if (compression) {
    const std::optional<int> level = WholeNumberOf(*compression, 0, 9);
    if (!level) {
      return BadUsage(QStringLiteral("--compression \"%1\" is not a whole number from 0 to 9")
                          .arg(*compression));
    }
    options.compression = *level;
  }
  options.curve = parser.isSet(QString(kCurve));
  options.invert = parser.isSet(QString(kInvert));
  options.mask = parser.isSet(QString(kMask));
  parsed.action = ParsedCommandLine::Action::Run;
  return parsed;
}

}  // namespace keyfade::batch
