#include "batch/option_table.h"

#include <climits>
#include <tuple>

namespace keyfade::batch {
namespace {

// A flag's reader: sets its member.
template <auto member>
QString Set(const QString&, BatchOptions& options) {
  options.*member = true;
  return {};
}

// --unblend's width; 0, the request's "off", is not asked for.
constexpr IntSetting kUnblendWidth{"unblend", 1, kUnblendSetting.max, 0};

QString WholeNumberRange(const IntSetting& setting) {
  return QStringLiteral("is not a whole number from %1 to %2").arg(setting.min).arg(setting.max);
}

// The values of a choice in quotes, joined: "a", "b", "c".
QString Quoted(const QStringList& texts) {
  QStringList quoted;
  for (const QString& text : texts) quoted << QStringLiteral("\"%1\"").arg(text);
  return quoted.join(QStringLiteral(", "));
}

std::vector<OptionRow> MakeTable() {
  using Action = ParsedCommandLine::Action;
  const QStringList types = TextsOf(kAllKeyTypeTexts);
  const QStringList typeShortForms = TextsOf(kKeyTypeShortForms);
  const QStringList combines = TextsOf(kCombineTexts);
  QStringList compressionLevels;
  for (int level = kCompressionSetting.min; level <= kCompressionSetting.max; ++level) {
    compressionLevels << QString::number(level);
  }

  std::vector<OptionRow> rows;
  {
    OptionRow& row = rows.emplace_back();
    row.shortName = QStringLiteral("o");
    row.longName = QStringLiteral("output");
    row.valueName = QStringLiteral("PATH");
    row.help = QStringLiteral(
        "the output image, or - for a PNG on standard output. With\n"
        "several inputs, a directory (made when missing, as is one\n"
        "ending in /); each input is written there under its own name\n"
        "with .png. An INPUT of - is read from standard input");
    row.completion = ValueCompletion::Files;
    row.path = true;
    row.read = [](const QString& value, BatchOptions& options) {
      options.output = value;
      return QString();
    };
  }
  {
    OptionRow& row = rows.emplace_back();
    row.longName = QStringLiteral("screen");
    row.help = QStringLiteral(
        "key a photographed screen (green, blue, unevenly lit, noisy)\n"
        "away: each pixel against the screen's own colour behind it,\n"
        "its colour unmixed from it and green spill taken out. The\n"
        "screen colour comes from the image's border unless --key or\n"
        "--pick gives it; --tolerance above 128 removes more, below\n"
        "less. Needs no --invert; not with --type or --unblend");
    row.read = Set<&BatchOptions::screen>;
  }
  {
    OptionRow& row = rows.emplace_back();
    row.longName = QStringLiteral("key");
    row.valueName = QStringLiteral("R,G,B");
    row.help = QStringLiteral(
                   "the key colour, three bytes 0 to 255, or #RRGGBB in hex. --key\n"
                   "and --pick may each be given again, up to %1 keys in all:\n"
                   "a pixel takes the highest alpha of them, the first on a tie")
                   .arg(kMaxKeys);
    row.repeatable = true;
    row.read = [](const QString& value, BatchOptions& options) {
      options.key = KeyColorOf(value);
      if (!options.key) return QStringLiteral("is not R,G,B (bytes 0 to 255) or #RRGGBB");
      options.keySources.push_back(KeySource{options.key, {}});
      return QString();
    };
  }
  {
    OptionRow& row = rows.emplace_back();
    row.longName = QStringLiteral("pick");
    row.valueName = QStringLiteral("X,Y");
    row.help = QStringLiteral("the key colour is the input's pixel at X,Y (0-based pixels)");
    row.repeatable = true;
    row.read = [](const QString& value, BatchOptions& options) {
      options.pick = PixelPositionOf(value);
      if (!options.pick) return QStringLiteral("is not X,Y (whole numbers from 0)");
      options.keySources.push_back(KeySource{std::nullopt, *options.pick});
      return QString();
    };
  }
  {
    OptionRow& row = rows.emplace_back();
    row.longName = QStringLiteral("sample");
    row.valueName = QStringLiteral("N");
    row.help = QStringLiteral(
                   "with --pick: the average of the N x N square around X,Y,\n"
                   "N odd, clipped at the image's edges (default %1), for every pick")
                   .arg(kSampleSetting.byDefault);
    row.needs = QStringLiteral("pick");
    row.read = [](const QString& value, BatchOptions& options) {
      const std::optional<int> n = WholeNumberOf(value, kSampleSetting.min, kSampleSetting.max);
      if (!n || *n % 2 == 0) return QStringLiteral("is not an odd whole number from 1");
      options.sample = *n;
      return QString();
    };
  }
  {
    OptionRow& row = rows.emplace_back();
    row.longName = QStringLiteral("type");
    row.valueName = QStringLiteral("NAME");
    QStringList named;  // "RGB difference" (rgb
    for (qsizetype i = 0; i < types.size(); ++i) {
      named << QStringLiteral("\"%1\" (%2").arg(types[i], typeShortForms[i]);
    }
    row.help = QStringLiteral(
                   "how colours are compared, in any case: %1,\n"
                   "the default), %2), %3),\n"
                   "%4), %5),\n"
                   "%6) or\n"
                   "%7); the wrapped ones measure\n"
                   "hue round the circle, so that reds either side of 0 degrees\n"
                   "are near")
                   .arg(named[0], named[1], named[2], named[3], named[4], named[5], named[6]);
    row.completion = ValueCompletion::Choices;
    row.choices = typeShortForms;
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
    OptionRow& row = rows.emplace_back();
    row.longName = QStringLiteral("tolerance");
    row.valueName = QStringLiteral("N");
    row.help = QStringLiteral(
                   "%1 to %2, default %3. Higher keeps more pixels opaque, or with\n"
                   "--invert or --screen removes more. auto chooses it for each\n"
                   "image (the gap above what the image's border holds in the\n"
                   "histogram below) and says so on standard error")
                   .arg(kToleranceSetting.min)
                   .arg(kToleranceSetting.max)
                   .arg(kToleranceSetting.byDefault);
    row.read = [](const QString& value, BatchOptions& options) {
      if (value.compare(u"auto", Qt::CaseInsensitive) == 0) {
        options.autoTolerance = true;
        return QString();
      }
      const std::optional<int> n =
          WholeNumberOf(value, kToleranceSetting.min, kToleranceSetting.max);
      if (!n) return WholeNumberRange(kToleranceSetting) + QStringLiteral(", nor auto");
      options.tolerance = *n;
      return QString();
    };
  }
  {
    OptionRow& row = rows.emplace_back();
    row.longName = QStringLiteral("curve");
    row.help = QStringLiteral("Non-linear tolerance");
    row.read = Set<&BatchOptions::curve>;
  }
  {
    OptionRow& row = rows.emplace_back();
    row.longName = QStringLiteral("invert");
    row.help = QStringLiteral("invert the keyed alpha (the key colour turns transparent)");
    row.read = Set<&BatchOptions::invert>;
  }
  {
    OptionRow& row = rows.emplace_back();
    row.longName = QStringLiteral("combine");
    row.valueName = QStringLiteral("MODE");
    row.help = QStringLiteral(
                   "how the keyed alpha meets the input's own alpha: %1\n"
                   "(the default), %2 or %3")
                   .arg(combines[0], combines[1], combines[2]);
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
  {
    OptionRow& row = rows.emplace_back();
    row.longName = QStringLiteral("unblend");
    row.valueName = QStringLiteral("R");
    row.help = QStringLiteral(
                   "take the key colour out of soft edges up to R pixels wide (%1\n"
                   "to %2): each edge pixel's colour and alpha become those that,\n"
                   "over the key colour, give the pixel back; needs --invert")
                   .arg(kUnblendWidth.min)
                   .arg(kUnblendWidth.max);
    row.needs = QStringLiteral("invert");
    row.needsWhy = QStringLiteral(
        "--unblend takes the key colour out of the edges, so it needs --invert (the key "
        "colour made transparent)");
    row.read = [](const QString& value, BatchOptions& options) {
      const std::optional<int> n = WholeNumberOf(value, kUnblendWidth.min, kUnblendWidth.max);
      if (!n) return WholeNumberRange(kUnblendWidth);
      options.unblend = *n;
      return QString();
    };
  }
  {
    OptionRow& row = rows.emplace_back();
    row.longName = QStringLiteral("levels");
    row.valueName = QStringLiteral("B,W");
    row.help = QStringLiteral(
        "stretch the alpha: B and below become 0, W and above 255\n"
        "(0 <= B < W <= 255)");
    row.read = [](const QString& value, BatchOptions& options) {
      const std::optional<std::pair<int, int>> levels = LevelsOf(value);
      if (!levels) return QStringLiteral("is not B,W (whole numbers 0 to 255, B below W)");
      options.levelsBlack = levels->first;
      options.levelsWhite = levels->second;
      return QString();
    };
  }
  for (const auto& [name, setting, help] :
       {std::tuple{"grow", &kGrowSetting, "widen the kept part by R pixels (%1 to %2)"},
        std::tuple{"choke", &kChokeSetting,
                   "narrow the kept part by R pixels (%1 to %2), after --grow"},
        std::tuple{"feather", &kFeatherSetting,
                   "soften the alpha's edges over about R pixels (%1 to %2)"}}) {
    OptionRow& row = rows.emplace_back();
    row.longName = QString::fromLatin1(name);
    row.valueName = QStringLiteral("R");
    row.help = QString::fromLatin1(help).arg(setting->min).arg(setting->max);
    const IntSetting& range = *setting;
    std::int32_t BatchOptions::*member = &BatchOptions::grow;
    if (row.longName == u"choke") member = &BatchOptions::choke;
    if (row.longName == u"feather") member = &BatchOptions::feather;
    row.read = [&range, member](const QString& value, BatchOptions& options) {
      const std::optional<int> n = WholeNumberOf(value, range.min, range.max);
      if (!n) return WholeNumberRange(range);
      options.*member = *n;
      return QString();
    };
  }
  {
    OptionRow& row = rows.emplace_back();
    row.longName = QStringLiteral("histogram");
    row.valueName = QStringLiteral("FILE");
    row.help = QStringLiteral(
        "write the input's pixels counted by the lowest tolerance that\n"
        "keeps them, as CSV: tolerance,first_kept,kept for 1 to 255\n"
        "(kept: the pixels above alpha 0 at that tolerance)");
    row.completion = ValueCompletion::Files;
    row.path = true;
    row.read = [](const QString& value, BatchOptions& options) {
      if (value.isEmpty()) return QStringLiteral("is not a file name");
      options.histogram = value;
      return QString();
    };
  }
  {
    OptionRow& row = rows.emplace_back();
    row.longName = QStringLiteral("mask");
    row.help = QStringLiteral("write the alpha alone, as a greyscale image");
    row.read = Set<&BatchOptions::mask>;
  }
  {
    OptionRow& row = rows.emplace_back();
    row.shortName = QStringLiteral("j");
    row.longName = QStringLiteral("jobs");
    row.valueName = QStringLiteral("N");
    row.help = QStringLiteral("key N files side by side (default: one per core it may use)");
    row.shortInMessages = true;
    row.read = [](const QString& value, BatchOptions& options) {
      const std::optional<int> n = WholeNumberOf(value, kJobsSetting.min, kJobsSetting.max);
      if (!n) return WholeNumberRange(kJobsSetting);
      options.jobs = *n;
      return QString();
    };
  }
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
      if (!bytes) return QStringLiteral("is not a size such as 2G or 512M");
      options.memory = *bytes;
      return QString();
    };
  }
  {
    OptionRow& row = rows.emplace_back();
    row.longName = QStringLiteral("compression");
    row.valueName = QStringLiteral("N");
    row.help = QStringLiteral("PNG's deflate level, %1 (none, fastest) to %2 (default %3)")
                   .arg(kCompressionSetting.min)
                   .arg(kCompressionSetting.max)
                   .arg(kCompressionSetting.byDefault);
    row.completion = ValueCompletion::Choices;
    row.choices = compressionLevels;
    row.read = [](const QString& value, BatchOptions& options) {
      const std::optional<int> level =
          WholeNumberOf(value, kCompressionSetting.min, kCompressionSetting.max);
      if (!level) return WholeNumberRange(kCompressionSetting);
      options.compression = *level;
      return QString();
    };
  }
  {
    OptionRow& row = rows.emplace_back();
    row.longName = QStringLiteral("raw");
    row.valueName = QStringLiteral("WxH");
    row.help = QStringLiteral(
        "read raw RGBA frames of W x H pixels from standard input and\n"
        "write each keyed frame to standard output in the same\n"
        "layout; --pick takes the key from the first frame");
    row.shapesTheRun = true;
    row.read = [](const QString& value, BatchOptions& options) {
      options.raw = FrameSizeOf(value);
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

QString OptionRow::Spoken() const {
  if (longName.isEmpty() || (shortInMessages && !shortName.isEmpty())) {
    return QStringLiteral("-") + shortName;
  }
  return QStringLiteral("--") + longName;
}

const std::vector<OptionRow>& OptionTable() {
  static const std::vector<OptionRow> table = MakeTable();
  return table;
}

}  // namespace keyfade::batch
