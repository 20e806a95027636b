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
  for (QLatin1String flag : {kCurve, kInvert, kMask, kVersion}) {
    parser.addOption(QCommandLineOption(QString(flag)));
  }
  parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QString(kHelp)}));
}

// The one value of an option that takes a value, or an error when it was given twice.
std::optional<QString> SingleValue(const QCommandLineParser& parser, QLatin1String name,
                                   QString& error) {
  const QStringList values = parser.values(QString(name));
  if (values.size() > 1) error = QStringLiteral("--%1 is given more than once").arg(QString(name));
  if (values.isEmpty()) return std::nullopt;
  return values.constLast();
}

std::optional<Combine> CombineOf(const QString& text) {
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
    return BadUsage(parser.errorText());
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
  if (!error.isEmpty()) return BadUsage(error);

  options.inputs = parser.positionalArguments();
  if (options.inputs.isEmpty()) return BadUsage(QStringLiteral("no input image is given"));
  if (!output || output->isEmpty()) {
    return BadUsage(QStringLiteral("no output is given (-o OUTPUT)"));
  }
  options.output = *output;

  if (key.has_value() == pick.has_value()) {
    return BadUsage(QStringLiteral("give the key colour with either --key or --pick"));
  }
  if (key) {
    options.key = KeyColorOf(*key);
    if (!options.key) {
      return BadUsage(QStringLiteral("--key \"%1\" is not R,G,B (bytes 0 to 255) or #RRGGBB")
                          .arg(*key));
    }
  } else {
    options.pick = PixelPositionOf(*pick);
    if (!options.pick) {
      return BadUsage(
          QStringLiteral("--pick \"%1\" is not X,Y (whole numbers from 0)").arg(*pick));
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
      return BadUsage(QStringLiteral("--type \"%1\" is none of \"RGB difference\", \"HSV "
                                     "difference\", \"H difference\", \"S difference\", \"V "
                                     "difference\", rgb, hsv, h, s, v")
                          .arg(*type));
    }
    options.type = *keyType;
  }
  if (tolerance) {
    const std::optional<int> value = WholeNumberOf(*tolerance, 1, 255);
    if (!value) {
      return BadUsage(
          QStringLiteral("--tolerance \"%1\" is not a whole number from 1 to 255").arg(*tolerance));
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
  options.curve = parser.isSet(QString(kCurve));
  options.invert = parser.isSet(QString(kInvert));
  options.mask = parser.isSet(QString(kMask));
  parsed.action = ParsedCommandLine::Action::Run;
  return parsed;
}

}  // namespace keyfade::batch
