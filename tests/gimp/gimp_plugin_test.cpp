// plug-in-keyfade and plug-in-keyfade2 run in a headless GIMP against keyfade-batch on the
// same pixels: every byte must be the batch tool's, and a bad call must be a calling error
// that changes nothing. All cases share one GIMP session.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "keying/key_parameters.h"
#include "keying/setting_problem.h"
#include "keying/settings_catalogue.h"
#include "tests/gimp/gimp_session.h"

namespace keyfade::gimp::testing {
namespace {

// One row of a test table: the settings of the call and what to expect of it. The shorter rows are
// positional, so a field added among those they fill shifts their later values; the others use
// designated initializers, which C++ wants in declaration order. The name also goes into the
// report marker, the output files and the gtest case name, so it has to be unique across both
// tables and made of letters, digits and underscores.
struct Case {
  const char* name;
  const char* input;  // photo (no alpha), alpha (its own alpha), grey, mask (see Load)
  std::array<int, 3> key;
  int type = 0;
  int tolerance = kToleranceDefault;
  int curve = 0;
  int invert = 0;
  int combine = 0;
  int sample = 1;
  QRect selection = {};           // none when empty
  const char* refusal = nullptr;  // part of the calling error expected, if any
  bool lastValues = false;        // run once with these values, then again with the last values
  int feather = 0;  // > 0: the selection is an ellipse in `selection`, feathered so much
  // plug-in-keyfade2 and its own settings (the matte's, the extra keys)
  bool second = false;
  // The defaults are the values for which BatchOutput writes no option. matteFeather goes to the
  // procedure, while feather above softens the selection before the call.
  int unblend = 0, black = 0, white = 255, grow = 0, choke = 0, matteFeather = 0;
  std::vector<std::array<int, 3>> extraKeys = {};
  int extraKeyCount = -1;  // the count given, when it is not the keys'
};

// gtest finds this by argument-dependent lookup and prints the name in a failure instead of the
// bytes of the row.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kKeyed[] = {
    {"rgb", "photo", {58, 42, 28}, 0},
    {"rgb_curve", "photo", {58, 42, 28}, 0, 128, 1},
    {"hsv", "photo", {120, 90, 60}, 1, 200},
    {"hsv_curve", "photo", {120, 90, 60}, 1, 200, 1},
    {"h", "photo", {200, 120, 60}, 2, 230},
    {"h_curve", "photo", {200, 120, 60}, 2, 230, 1},
    {"s", "photo", {90, 60, 40}, 3, 180},
    {"s_curve", "photo", {90, 60, 40}, 3, 180, 1},
    {"v", "photo", {30, 20, 15}, 4, 160},
    {"v_curve", "photo", {30, 20, 15}, 4, 160, 1},
    {"invert", "photo", {200, 170, 140}, 0, 60, 0, 1},
    {"tolerance_ends", "photo", {58, 42, 28}, 0, 1, 1},
    {"own_alpha_replace", "alpha", {58, 42, 28}, 1, 150},
    {"own_alpha_multiply", "alpha", {58, 42, 28}, 0, 128, 0, 0, 1},
    {"own_alpha_min_inverted", "alpha", {58, 42, 28}, 4, 100, 1, 1, 2},
    {"selection", "photo", {58, 42, 28}, 1, 200, 0, 0, 0, 1, QRect(150, 100, 301, 151)},
    {"selection_own_alpha", "alpha", {120, 90, 60}, 0, 90, 0, 0, 1, 1, QRect(0, 37, 600, 90)},
    {"feathered_selection",
     "alpha",
     {58, 42, 28},
     1,
     200,
     0,
     1,
     0,
     1,
     QRect(100, 50, 400, 300),
     nullptr,
     false,
     60},
    {"last_values", "photo", {120, 90, 60}, 3, 70, 1, 1, 0, 1, {}, nullptr, true},
    // plug-in-keyfade2 with the settings plug-in-keyfade has gives its bytes.
    {.name = "second_hsv_curve",
     .input = "alpha",
     .key = {120, 90, 60},
     .type = 1,
     .tolerance = 200,
     .curve = 1,
     .invert = 1,
     .combine = 1,
     .second = true},
    {.name = "second_selection",
     .input = "photo",
     .key = {58, 42, 28},
     .type = 4,
     .tolerance = 90,
     .invert = 1,
     .selection = QRect(70, 30, 333, 211),
     .second = true},
    // The steps after combine, across the strips the plug-in keys in.
    {.name = "second_unblend",
     .input = "photo",
     .key = {58, 42, 28},
     .tolerance = 150,
     .invert = 1,
     .second = true,
     .unblend = 4},
    {.name = "second_matte",
     .input = "alpha",
     .key = {120, 90, 60},
     .type = 1,
     .tolerance = 180,
     .invert = 1,
     .combine = 1,
     .second = true,
     .black = 30,
     .white = 220,
     .grow = 3,
     .choke = 5,
     .matteFeather = 2},
    {.name = "second_matte_selection",
     .input = "photo",
     .key = {58, 42, 28},
     .tolerance = 140,
     .invert = 1,
     .selection = QRect(100, 200, 300, 150),
     .second = true,
     .unblend = 3,
     .grow = 2},
    {.name = "second_keys",
     .input = "photo",
     .key = {58, 42, 28},
     .tolerance = 170,
     .invert = 1,
     .second = true,
     .extraKeys = {{200, 170, 140}, {120, 90, 60}}},
    {.name = "second_wrapped",
     .input = "photo",
     .key = {200, 120, 60},
     .type = 5,
     .tolerance = 230,
     .curve = 1,
     .second = true},
    {.name = "second_wrapped_hsv",
     .input = "alpha",
     .key = {120, 90, 60},
     .type = 6,
     .tolerance = 200,
     .invert = 1,
     .second = true},
    {.name = "second_auto",
     .input = "photo",
     .key = {58, 42, 28},
     .tolerance = 0,
     .invert = 1,
     .second = true},
    {.name = "second_last_values",
     .input = "photo",
     .key = {200, 170, 140},
     .tolerance = 60,
     .invert = 1,
     .lastValues = true,
     .second = true},
    // Key type 7, the screen key, with its colour given, as --screen --key keys it.
    {.name = "second_screen",
     .input = "photo",
     .key = {58, 42, 28},
     .type = 7,
     .tolerance = 150,
     .invert = 1,
     .second = true,
     .choke = 1},
};

const Case kRefused[] = {
    {"tolerance_0",
     "photo",
     {58, 42, 28},
     0,
     0,
     0,
     0,
     0,
     1,
     {},
     "The tolerance argument must be from 1 to 255, not 0"},
    {"tolerance_256",
     "alpha",
     {58, 42, 28},
     0,
     256,
     0,
     0,
     0,
     1,
     {},
     "The tolerance argument must be from 1 to 255, not 256"},
    {"type_5",
     "photo",
     {58, 42, 28},
     5,
     128,
     0,
     0,
     0,
     1,
     {},
     "The key-type argument must be from 0 to 4"},
    {"combine_3",
     "alpha",
     {58, 42, 28},
     0,
     128,
     0,
     0,
     3,
     1,
     {},
     "The combine argument must be 0 (replace), 1 (multiply) or 2 (min), not 3"},
    {"sample_even",
     "photo",
     {58, 42, 28},
     0,
     128,
     0,
     0,
     0,
     2,
     {},
     "The sample-size argument must be an odd whole number from 1, not 2"},
    {"layer_mask", "mask", {58, 42, 28}, 0, 128, 0, 0, 0, 1, {}, "not on layer masks"},
    {"grey_image", "grey", {58, 42, 28}, 0, 128, 0, 0, 0, 1, {}, "this one is greyscale"},
    {.name = "second_type_8",
     .input = "photo",
     .key = {58, 42, 28},
     .type = 8,
     .refusal = "6 (hsv-wrap) or 7 (Screen), not 8.",
     .second = true},
    {.name = "second_screen_kept",
     .input = "photo",
     .key = {58, 42, 28},
     .type = 7,
     .refusal = "Key-type 7 (Screen) removes the screen, so it needs invert 1",
     .second = true},
    {.name = "second_screen_unblend",
     .input = "photo",
     .key = {58, 42, 28},
     .type = 7,
     .invert = 1,
     .refusal = "so it cannot be given with the unblend argument",
     .second = true,
     .unblend = 3},
    {.name = "second_tolerance_256",
     .input = "photo",
     .key = {58, 42, 28},
     .tolerance = 256,
     .refusal = "The tolerance argument must be from 1 to 255, not 256, or 0, which chooses it",
     .second = true},
    {.name = "second_unblend_kept_key",
     .input = "photo",
     .key = {58, 42, 28},
     .refusal = "needs invert",
     .second = true,
     .unblend = 4},
    {.name = "second_levels_crossed",
     .input = "alpha",
     .key = {58, 42, 28},
     .invert = 1,
     .refusal = "The black argument must be below the white argument, not 200 against 100.",
     .second = true,
     .black = 200,
     .white = 100},
    {.name = "second_nine_keys",
     .input = "photo",
     .key = {58, 42, 28},
     .refusal = "The num-extra-keys argument must be from 0 to 7, not 8.",
     .second = true,
     .extraKeys =
         {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}},
    {.name = "second_key_out_of_range",
     .input = "photo",
     .key = {58, 42, 28},
     .refusal = "The extra-keys argument holds -1",
     .second = true,
     .extraKeys = {{255, 255, 255}, {-1, 0, 0}}},
};

// Brings an image to the bytes R, G, B, A, not premultiplied, so that 4 * x + 3 is the alpha and
// colours under alpha 0 can still be compared. A file that cannot be read gives a null image,
// which the tests assert against.
QImage Rgba(const QString& path) {
  QImage image(path);
  return image.isNull() ? image : image.convertToFormat(QImage::Format_RGBA8888);
}

// The photo with an alpha of its own, 0 in places, over colours that stay.
QImage WithOwnAlpha(const QImage& photo) {
  QImage image = photo.convertToFormat(QImage::Format_RGBA8888);
  for (int y = 0; y < image.height(); ++y) {
    uchar* pixel = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      // The pattern goes by blocks of 40 pixels. At (10, 10) the block sum is 0, so the alpha is
      // 0; at (50, 10) it is 1, so the alpha is (150 + 70) % 256 = 220.
      pixel[4 * x + 3] = (x / 40 + y / 40) % 5 == 0 ? 0 : static_cast<uchar>((x * 3 + y * 7) % 256);
    }
  }
  return image;
}

QString Procedure(const Case& c) {
  return QLatin1String(c.second ? "plug-in-keyfade2" : "plug-in-keyfade");
}

// plug-in-keyfade2's arguments after those the two procedures share.
QString SecondArguments(const Case& c) {
  QString keys;
  for (const auto& k : c.extraKeys) {
    // Packs a colour into one integer with red lowest: {200, 170, 140} gives 200 + 43520 + 9175040
    // = 9218760. The parts are not clamped, so {-1, 0, 0} arrives as -1.
    keys += QStringLiteral(" %1").arg(k[0] + 256 * k[1] + 65536 * k[2]);
  }
  // The count goes before the Scheme vector it belongs to. second_matte gives " 0 30 220 3 5 2 0
  // #()", and second_keys ends in "2 #( 9218760 3955320)".
  return QStringLiteral(" %1 %2 %3 %4 %5 %6 %7 #(%8)")
      .arg(c.unblend)
      .arg(c.black)
      .arg(c.white)
      .arg(c.grow)
      .arg(c.choke)
      .arg(c.matteFeather)
      .arg(c.extraKeyCount >= 0 ? c.extraKeyCount : int(c.extraKeys.size()))
      .arg(keys);
}

// Builds the call as Scheme text that uses the names img and drw, so it must stand where Load's
// bindings are in scope. rgb_curve gives (plug-in-keyfade RUN-NONINTERACTIVE img drw '(58 42 28) 0
// 128 1 0 0 1). No space stands between %11 and %12 because SecondArguments brings its own. The
// tolerance is a parameter so that a last-values call can pass another one than the row's.
QString Call(const Case& c, const char* mode, int tolerance) {
  return QStringLiteral("(%1 %2 img drw '(%3 %4 %5) %6 %7 %8 %9 %10 %11%12)")
      .arg(Procedure(c))
      .arg(QLatin1String(mode))
      .arg(c.key[0])
      .arg(c.key[1])
      .arg(c.key[2])
      .arg(c.type)
      .arg(tolerance)
      .arg(c.curve)
      .arg(c.invert)
      .arg(c.combine)
      .arg(c.sample)
      .arg(c.second ? SecondArguments(c) : QString());
}

// The bindings of img and drw: the case's image and its layer, or for "mask" a white layer
// mask added to the layer of the image with alpha.
QString Load(const Case& c) {
  // There is no mask.png: this input loads alpha.png and then works on a mask added to its layer.
  // File names are relative, which works because GIMP runs in the session's folder.
  const bool mask = QLatin1String(c.input) == u"mask";
  QString load =
      QStringLiteral(
          "(img (car (file-png-load RUN-NONINTERACTIVE %1 %1))) "
          "(drw (car (gimp-image-get-active-drawable img)))")
          .arg(SchemeString(QLatin1String(mask ? "alpha" : c.input) + QStringLiteral(".png")));
  if (mask) {
    // The last binding gives drw a new meaning, from the layer to its mask, so the call and the
    // save that follow both take the mask. This needs let*, where a binding sees those before it.
    load += QStringLiteral(
        " (mask (car (gimp-layer-create-mask drw ADD-MASK-WHITE))) "
        "(added (gimp-layer-add-mask drw mask)) (drw mask)");
  }
  return load;
}

// One batch command: load, select, call inside catch, save exactly, report.
QString Script(const Case& c) {
  const QString output = SchemeString(QLatin1String(c.name) + QStringLiteral(".out.png"));
  QString script;
  if (c.lastValues) {
    // The settings are remembered by a run on another image; the second call's own
    // arguments (an invalid tolerance among them) are not used.
    script += QStringLiteral("(let* (%1) %2 (gimp-image-delete img)) ")
                  .arg(Load(c), Call(c, "RUN-NONINTERACTIVE", c.tolerance));
  }
  // Without a selection the "selected" binding still needs an expression, and this one does
  // nothing.
  QString select = QStringLiteral("#t");
  if (!c.selection.isEmpty()) {
    // Feather, radius and antialiasing are set for every selection, so a case does not depend on
    // what an earlier one left in the context. Without feathering the selection is a plain
    // rectangle, whose pixels the test expects to be either fully selected or not at all.
    select = QStringLiteral(
                 "(begin (gimp-context-set-feather %1) "
                 "(gimp-context-set-feather-radius %2 %2) "
                 "(gimp-context-set-antialias FALSE) "
                 "(gimp-image-select-%3 img CHANNEL-OP-REPLACE %4 %5 %6 %7)")
                 .arg(QLatin1String(c.feather > 0 ? "TRUE" : "FALSE"))
                 .arg(c.feather)
                 .arg(QLatin1String(c.feather > 0 ? "ellipse" : "rectangle"))
                 .arg(c.selection.x())
                 .arg(c.selection.y())
                 .arg(c.selection.width())
                 .arg(c.selection.height());
    // The selection as GIMP holds it, to say how much each pixel is selected.
    select += QStringLiteral(
                  " (file-png-save2 RUN-NONINTERACTIVE img (car (gimp-selection-save img)) "
                  "%1 %1 0 9 0 0 0 0 0 0 1))")
                  .arg(SchemeString(QLatin1String(c.name) + QStringLiteral(".selection.png")));
  }
  // The tolerance 0 given here differs from the remembered 70 or 60, so that a run which took its
  // own arguments would not be working with the remembered settings.
  const QString call =
      c.lastValues ? Call(c, "RUN-WITH-LAST-VALS", 0) : Call(c, "RUN-NONINTERACTIVE", c.tolerance);
  // let* evaluates in order: load, select, then call. catch gives #f when the call raises an error
  // and #t otherwise, so the script goes on either way and a refused call also leaves an image to
  // compare. The message comes last, after whatever GIMP said about the call, and Report relies on
  // that order. The five texts go in through one arg() call, which does not look for markers
  // inside what it has just inserted.
  script += QStringLiteral(
                "(let* (%1 (selected %2) (ran (catch #f %3 #t))) "
                "(file-png-save2 RUN-NONINTERACTIVE img drw %4 %4 0 9 0 0 0 0 0 0 1) "
                "(gimp-image-delete img) "
                "(gimp-message (string-append \"keyfade-case %5 \" (if ran \"ran\" \"refused\"))))")
                .arg(Load(c), select, call, output, QLatin1String(c.name));
  return script;
}

// What the Procedure Browser shows of each procedure's run-mode parameter, one line each.
QString ProcedureInfoScript() {
  QString script;
  for (const char* procedure : {"plug-in-keyfade", "plug-in-keyfade2"}) {
    script += QStringLiteral(
                  "(gimp-message (string-append \"keyfade-run-mode %1 \" "
                  "(caddr (gimp-procedural-db-proc-arg \"%1\" 0)))) ")
                  .arg(QLatin1String(procedure));
    // Every parameter as the plug-in's query registered it: "keyfade-arg PROC NAME DESCRIPTION".
    script += QStringLiteral(
                  "(let* ((n (list-ref (gimp-procedural-db-proc-info \"%1\") 6)) (i 0)) "
                  "(while (< i n) "
                  "(let ((arg (gimp-procedural-db-proc-arg \"%1\" i))) "
                  "(gimp-message (string-append \"keyfade-arg %1 \" (cadr arg) \" \" "
                  "(caddr arg)))) "
                  "(set! i (+ i 1)))) ")
                  .arg(QLatin1String(procedure));
  }
  return script;
}

// One GIMP session for every case of both tables, started by the first test that needs it.
struct Session {
  // Owns the temporary folder that the tests read their images from, so it has to outlive them;
  // the static in TheSession sees to that.
  std::unique_ptr<GimpSession> gimp;
  GimpRun run;
  // The inputs as the tests compare against them. photo and alpha have four bytes a pixel, grey
  // and mask have one.
  QImage photo, alpha, grey, mask;
};

const Session& TheSession() {
  static const std::unique_ptr<Session> session = [] {
    auto made = std::make_unique<Session>();
    made->gimp = std::make_unique<GimpSession>(QStringLiteral(KEYFADE_GIMP_PLUGIN));
    if (!made->gimp->ready()) return made;
    const QString folder = made->gimp->folder() + QLatin1Char('/');
    const QString photo =
        qEnvironmentVariable("KEYFADE_SOURCE_DIR") + QStringLiteral("/assets/coffee.png");
    made->photo = Rgba(photo);
    QFile::copy(photo, folder + QStringLiteral("photo.png"));
    made->alpha = WithOwnAlpha(made->photo);
    made->alpha.save(folder + QStringLiteral("alpha.png"));
    made->grey = made->photo.convertToFormat(QImage::Format_Grayscale8);
    made->grey.save(folder + QStringLiteral("grey.png"));
    made->mask = QImage(made->photo.size(), QImage::Format_Grayscale8);
    made->mask.fill(255);
    QStringList scripts;
    for (const Case& c : kKeyed) scripts << Script(c);
    for (const Case& c : kRefused) scripts << Script(c);
    scripts << ProcedureInfoScript();
    made->run = made->gimp->Run(scripts, 300);
    return made;
  }();
  return *session;
}

class GimpPluginTest : public ::testing::TestWithParam<Case> {
 protected:
  // A fatal failure here keeps gtest from running the test body. ready() is checked first because
  // without it the run is still empty and would be reported as a timeout.
  void SetUp() override {
    const Session& session = TheSession();
    ASSERT_TRUE(session.gimp->ready()) << session.gimp->error().toStdString();
    ASSERT_TRUE(session.run.finished) << "GIMP did not end within 300 s:\n"
                                      << session.run.standardError.toStdString();
  }

  // What GIMP said about this case, from the end of the previous case's report to its own.
  QString Report(const Case& c, QString* outcome) const {
    const QString& all = TheSession().run.standardError;
    // The space at the end is part of the marker: without it, "keyfade-case rgb" would also match
    // the report of rgb_curve.
    const QString marker = QStringLiteral("keyfade-case %1 ").arg(QLatin1String(c.name));
    const qsizetype at = all.indexOf(marker);
    // The outcome stays empty when a script never reached its message, so the caller's comparison
    // with "ran" or "refused" fails.
    if (at < 0) return {};
    *outcome = all.mid(at + marker.size(), all.indexOf(QLatin1Char('\n'), at) - at - marker.size());
    // The slice starts at the previous case's marker, which works because the scripts run one
    // after the other in table order. The first case has none before it and takes everything from
    // the start.
    const qsizetype previous = all.lastIndexOf(QStringLiteral("keyfade-case "), at - 1);
    const qsizetype from = previous < 0 ? 0 : previous;
    return all.mid(from, at - from);
  }

  const QImage& Input(const Case& c) const {
    const QString name = QLatin1String(c.input);
    const Session& session = TheSession();
    return name == u"alpha"  ? session.alpha
           : name == u"grey" ? session.grey
           : name == u"mask" ? session.mask
                             : session.photo;
  }

  // keyfade-batch's output for the case's input and settings.
  QImage BatchOutput(const Case& c) const {
    static const char* const kTypes[] = {"rgb", "hsv", "h", "s", "v", "h-wrap", "hsv-wrap"};
    static const char* const kCombines[] = {"replace", "multiply", "min"};
    const QString folder = TheSession().gimp->folder() + QLatin1Char('/');
    const QString output = folder + QLatin1String(c.name) + QStringLiteral(".batch.png");
    // Type 7 is the screen key, which takes no type and needs no invert.
    const bool screen = c.type == 7;
    QStringList arguments = {
        folder + QLatin1String(c.input) + QStringLiteral(".png"),
        QStringLiteral("-o"),
        output,
        QStringLiteral("--key"),
        QStringLiteral("%1,%2,%3").arg(c.key[0]).arg(c.key[1]).arg(c.key[2]),
        QStringLiteral("--tolerance"),
        c.tolerance == 0 ? QStringLiteral("auto") : QString::number(c.tolerance),
        QStringLiteral("--combine"),
        QLatin1String(kCombines[c.combine])};
    if (screen) {
      arguments << QStringLiteral("--screen");
    } else {
      arguments << QStringLiteral("--type") << QLatin1String(kTypes[c.type]);
    }
    if (c.curve) arguments << QStringLiteral("--curve");
    if (c.invert && !screen) arguments << QStringLiteral("--invert");
    for (const auto& k : c.extraKeys) {
      arguments << QStringLiteral("--key")
                << QStringLiteral("%1,%2,%3").arg(k[0]).arg(k[1]).arg(k[2]);
    }
    // Only what differs from the defaults, as a user would write it.
    if (c.unblend > 0) arguments << QStringLiteral("--unblend") << QString::number(c.unblend);
    if (c.black != 0 || c.white != 255) {
      arguments << QStringLiteral("--levels") << QStringLiteral("%1,%2").arg(c.black).arg(c.white);
    }
    if (c.grow > 0) arguments << QStringLiteral("--grow") << QString::number(c.grow);
    if (c.choke > 0) arguments << QStringLiteral("--choke") << QString::number(c.choke);
    if (c.matteFeather > 0) {
      arguments << QStringLiteral("--feather") << QString::number(c.matteFeather);
    }
    QProcess batch;
    batch.start(QStringLiteral(KEYFADE_BATCH_PROGRAM), arguments);
    if (!batch.waitForFinished(60'000) || batch.exitCode() != 0) {
      batch.kill();
      ADD_FAILURE() << "keyfade-batch failed: " << batch.readAllStandardError().toStdString();
      return {};
    }
    return Rgba(output);
  }
};

// Two empty fixtures, so that each table can be instantiated for its own tests.
class KeyedCase : public GimpPluginTest {};
class RefusedCall : public GimpPluginTest {};

TEST_P(KeyedCase, EveryByteIsTheBatchTools) {
  const Case& c = GetParam();
  QString outcome;
  const QString report = Report(c, &outcome);
  ASSERT_EQ(outcome, u"ran") << "GIMP said:\n" << report.toStdString();

  // Compared as it is, without conversion, which is right for photo and alpha because both are
  // held as RGBA.
  const QImage input = Input(c);
  const QImage expected = BatchOutput(c);
  const QImage got = Rgba(TheSession().gimp->folder() + QLatin1Char('/') + QLatin1String(c.name) +
                          QStringLiteral(".out.png"));
  ASSERT_FALSE(expected.isNull());
  ASSERT_FALSE(got.isNull());
  ASSERT_EQ(got.size(), input.size());
  QImage selected;
  if (!c.selection.isEmpty()) {
    selected = QImage(TheSession().gimp->folder() + QLatin1Char('/') + QLatin1String(c.name) +
                      QStringLiteral(".selection.png"))
                   .convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(selected.size(), input.size());
  }
  // Wrong pixels are counted and reported once at the end, so a bad case gives a few lines and not
  // one for each pixel.
  long long wrongAlpha = 0, wrongColour = 0, partly = 0;
  QPoint firstWrong(-1, -1);
  for (int y = 0; y < input.height(); ++y) {
    const uchar* in = input.constScanLine(y);
    const uchar* want = expected.constScanLine(y);
    const uchar* have = got.constScanLine(y);
    for (int x = 0; x < input.width(); ++x) {
      // How much GIMP selected the pixel, from 0 to 255; without a selection every pixel counts as
      // fully selected.
      const int amount = selected.isNull() ? 255 : selected.constScanLine(y)[x];
      // Fully selected: the batch tool's byte; partly: the mix of old and new by the
      // selection, to the nearest byte.
      const double mix = (want[4 * x + 3] * amount + in[4 * x + 3] * (255 - amount)) / 255.0;
      // The mix is kept as a fraction, so half a step is the most that rounding may differ. An old
      // alpha of 200 and a new one of 10 at amount 100 mix to 32000 / 255 = 125.49, so 125 passes
      // and 126 does not. At amounts 255 and 0 the mix is exactly the new or the old byte.
      if (std::abs(have[4 * x + 3] - mix) > 0.5) {
        if (wrongAlpha++ == 0) firstWrong = {x, y};
      }
      if (amount > 0 && amount < 255) ++partly;
      // Colors: the batch tool's where selected, the input's where not. A partly selected
      // pixel whose color the keying changed mixes the two, as GIMP merges them.
      const uchar* color = amount == 0 ? in + 4 * x : want + 4 * x;
      // Only a partly selected pixel whose colour was changed goes without a colour check; its
      // alpha has been checked above.
      const bool changed = std::memcmp(want + 4 * x, in + 4 * x, 3) != 0;
      if ((amount == 255 || amount == 0 || !changed) && std::memcmp(have + 4 * x, color, 3) != 0) {
        ++wrongColour;
      }
    }
  }
  // Makes sure that the feathered case really exercises the mix, and that the rectangles do not
  // depend on it.
  if (c.feather > 0) {
    EXPECT_GT(partly, 0) << "the selection has no partly selected pixel";
  } else {
    EXPECT_EQ(partly, 0);
  }
  EXPECT_EQ(wrongAlpha, 0) << "first at " << firstWrong.x() << "," << firstWrong.y();
  EXPECT_EQ(wrongColour, 0);
}

// Two things must hold: GIMP reports a calling error of the right procedure with the expected
// reason, and the drawable saved after the call still equals the input.
TEST_P(RefusedCall, IsACallingErrorAndChangesNothing) {
  const Case& c = GetParam();
  QString outcome;
  const QString report = Report(c, &outcome);
  ASSERT_EQ(outcome, u"refused") << "GIMP said:\n" << report.toStdString();
  EXPECT_TRUE(report.contains(QStringLiteral("Calling error for procedure '%1'").arg(Procedure(c))))
      << report.toStdString();
  EXPECT_TRUE(report.contains(QLatin1String(c.refusal))) << report.toStdString();

  // Loaded without Rgba, which would give every image an alpha channel and hide one that the
  // plug-in had added before refusing. The pixels are converted below, after that check.
  const QImage saved(TheSession().gimp->folder() + QLatin1Char('/') + QLatin1String(c.name) +
                     QStringLiteral(".out.png"));
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.hasAlphaChannel(), QLatin1String(c.input) == u"alpha")
      << "an alpha channel was added";
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGBA8888),
            Input(c).convertToFormat(QImage::Format_RGBA8888));
}

class Procedures : public GimpPluginTest {};

// The run-mode parameter lists every mode the procedures take, as GIMP's own procedures do.
TEST_F(Procedures, RunModeListsEveryMode) {
  const QString& all = TheSession().run.standardError;
  for (const char* procedure : {"plug-in-keyfade", "plug-in-keyfade2"}) {
    SCOPED_TRACE(procedure);
    const QString marker = QStringLiteral("keyfade-run-mode %1 ").arg(QLatin1String(procedure));
    const qsizetype at = all.indexOf(marker);
    ASSERT_GE(at, 0) << all.toStdString();
    const QString description = all.mid(at, all.indexOf(QLatin1Char('\n'), at) - at);
    for (const char* mode :
         {"RUN-INTERACTIVE (0)", "RUN-NONINTERACTIVE (1)", "RUN-WITH-LAST-VALS (2)"}) {
      EXPECT_TRUE(description.contains(QLatin1String(mode))) << description.toStdString();
    }
  }
}

// The parameters of plug-in-keyfade2, as GIMP's procedure database holds them from the
// plug-in's query, against the settings catalogue: every setting that the catalogue gives a
// PDB parameter has it, described in the catalogue's words, and every other parameter is
// GIMP's own.
TEST_F(Procedures, ParametersAreTheCataloguesSettings) {
  const QString& all = TheSession().run.standardError;
  std::map<std::string, std::string> described;  // name: description
  static const QRegularExpression kArgument(
      QStringLiteral("keyfade-arg plug-in-keyfade2 (\\S+) ([^\n]*)"));
  for (auto m = kArgument.globalMatch(all); m.hasNext();) {
    const QRegularExpressionMatch match = m.next();
    described[match.captured(1).toStdString()] = match.captured(2).toStdString();
  }
  ASSERT_FALSE(described.empty()) << all.toStdString();
  for (const SettingEntry& entry : kSettingsCatalogue) {
    if (entry.names.pdbParameter == kNotOffered) continue;
    const std::string name(entry.names.pdbParameter);
    const auto found = described.find(name);
    ASSERT_NE(found, described.end())
        << "the catalogue's setting \"" << entry.range.name << "\" is the parameter " << name
        << ", which plug-in-keyfade2 lacks";
    const std::string words = AmericanSpelling(std::string(entry.description.substr(1)));
    EXPECT_NE(found->second.find(words), std::string::npos) << name << ": " << found->second;
    described.erase(found);
  }
  // What GIMP's procedures take besides the settings: the run mode, the image, the drawable
  // and the length of the extra keys' array.
  for (const auto& [name, description] : described) {
    EXPECT_TRUE(name == "run-mode" || name == "image" || name == "drawable" ||
                name == "num-extra-keys")
        << "the parameter " << name << " is no setting of the catalogue";
  }
}

// Both procedures say they take RGB layers only, so that GIMP greys the menu entry out on a
// greyscale or indexed image (pluginrc keeps what the plug-in registered).
TEST_F(Procedures, TakeRgbImagesOnly) {
  QFile file(TheSession().gimp->gimpDirectory() + QStringLiteral("/pluginrc"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  const QString pluginrc = QString::fromUtf8(file.readAll());
  for (const char* procedure : {"plug-in-keyfade", "plug-in-keyfade2"}) {
    SCOPED_TRACE(procedure);
    const qsizetype at = pluginrc.indexOf(QStringLiteral("(proc-def \"%1\"").arg(procedure));
    ASSERT_GE(at, 0);
    // The image types follow the icon, before the parameters.
    static const QRegularExpression kTypes(QStringLiteral("\\(icon [^\n]*\\)\\s+\"([^\"]*)\""));
    const QRegularExpressionMatch types = kTypes.match(pluginrc, at);
    ASSERT_TRUE(types.hasMatch());
    EXPECT_EQ(types.captured(1), QStringLiteral("RGB*"));
  }
}

// Gives test names such as Table/KeyedCase.EveryByteIsTheBatchTools/rgb_curve, so one case can be
// picked with a gtest filter.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Table, KeyedCase, ::testing::ValuesIn(kKeyed), CaseName);
INSTANTIATE_TEST_SUITE_P(Table, RefusedCall, ::testing::ValuesIn(kRefused), CaseName);

}  // namespace
}  // namespace keyfade::gimp::testing
