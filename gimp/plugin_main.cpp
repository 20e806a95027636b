// keyfade-gimp: the keying engine as the GIMP 2.10 procedures plug-in-keyfade2, in the menu
// Colors → Color key to alpha…, and plug-in-keyfade, the first form that scripts call.

#include <libgimp/gimp.h>

#include <cstring>
#include <string>

#include "gimp/apply_key.h"
#include "gimp/key_dialog.h"
#include "gimp/key_settings.h"

namespace {

using keyfade::gimp::KeySettings;
using keyfade::gimp::Procedure;

constexpr char kFirstProcedure[] = "plug-in-keyfade";
constexpr char kProcedure[] = "plug-in-keyfade2";
constexpr gint kFirstArguments = 10;
constexpr gint kArguments = 18;

GimpParamDef Param(GimpPDBArgType type, const char* name, const char* description) {
  // GIMP reads these strings and never writes them.
  return GimpParamDef{type, const_cast<gchar*>(name), const_cast<gchar*>(description)};
}

constexpr char kBlurb[] = "Make a key color and the colors near it transparent";
constexpr char kMenuLabel[] = "Color _key to alpha...";
// RGB layers with or without alpha: GIMP greys the menu entry out on greyscale and indexed
// images, which the procedures refuse.
constexpr char kImageTypes[] = "RGB*";

void Query() {
  static const GimpParamDef arguments[] = {
      Param(GIMP_PDB_INT32, "run-mode",
            "The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1), RUN-WITH-LAST-VALS (2) }"),
      Param(GIMP_PDB_IMAGE, "image", "Input image"),
      Param(GIMP_PDB_DRAWABLE, "drawable", "Input drawable"),
      Param(GIMP_PDB_COLOR, "key-color", "The key color"),
      Param(GIMP_PDB_INT32, "key-type",
            "How a pixel's distance from the key color is measured { RGB difference (0), "
            "HSV difference (1), H difference (2), S difference (3), V difference (4) }"),
      Param(GIMP_PDB_INT32, "tolerance", "1 to 255: a higher tolerance keeps more pixels opaque"),
      Param(GIMP_PDB_INT32, "curve", "The non-linear tolerance curve { FALSE (0), TRUE (1) }"),
      Param(GIMP_PDB_INT32, "invert", "Invert the keyed alpha { FALSE (0), TRUE (1) }"),
      Param(GIMP_PDB_INT32, "combine",
            "How the keyed alpha meets the layer's own { replace (0), multiply (1), min (2) }"),
      Param(GIMP_PDB_INT32, "sample-size",
            "Odd: the side of the square of pixels that a pick in the dialog averages; 1 when "
            "the key color is given"),
  };
  gimp_install_procedure(
      kFirstProcedure, kBlurb,
      "Gives each pixel an alpha from its distance to the key color, measured as an RGB, HSV, "
      "hue, saturation or brightness difference and scaled by the tolerance, then inverted "
      "and combined with the layer's own alpha if asked. Colors are not changed. Adds an "
      "alpha channel when the layer has none; pixels outside the selection keep their alpha.",
      "keyfade developers", "keyfade developers", "2026", kMenuLabel, kImageTypes, GIMP_PLUGIN,
      G_N_ELEMENTS(arguments), 0, arguments, nullptr);

  static const GimpParamDef arguments2[] = {
      arguments[0],
      arguments[1],
      arguments[2],
      Param(GIMP_PDB_COLOR, "key-color", "The key color"),
      Param(GIMP_PDB_INT32, "key-type",
            "How a pixel's distance from the key color is measured { RGB difference (0), "
            "HSV difference (1), H difference (2), S difference (3), V difference (4), "
            "H difference, wrapped (5), HSV difference, wrapped (6) }"),
      Param(GIMP_PDB_INT32, "tolerance",
            "1 to 255: a higher tolerance keeps more pixels opaque; 0 chooses it from the layer"),
      arguments[6],
      Param(GIMP_PDB_INT32, "invert",
            "Invert the keyed alpha, so that the key color becomes transparent "
            "{ FALSE (0), TRUE (1) }"),
      arguments[8],
      arguments[9],
      Param(GIMP_PDB_INT32, "unblend",
            "0 to 50: the width in pixels of the soft edge from which the key color is "
            "removed; 0 off. Needs invert"),
      Param(GIMP_PDB_INT32, "black", "0 to 254: levels, the alpha that becomes 0"),
      Param(GIMP_PDB_INT32, "white", "1 to 255, above black: levels, the alpha that becomes 255"),
      Param(GIMP_PDB_INT32, "grow", "0 to 100: the radius in pixels by which the matte grows"),
      Param(GIMP_PDB_INT32, "choke", "0 to 100: the radius in pixels by which it then shrinks"),
      Param(GIMP_PDB_INT32, "feather", "0 to 100: the radius in pixels by which it is softened"),
      Param(GIMP_PDB_INT32, "num-extra-keys", "0 to 7: the number of keys besides key-color"),
      Param(GIMP_PDB_INT32ARRAY, "extra-keys",
            "The extra key colors, each red + 256 * green + 65536 * blue"),
  };
  gimp_install_procedure(
      kProcedure, kBlurb,
      "Gives each pixel an alpha from its distance to the nearest key color, measured as an "
      "RGB, HSV, hue, saturation or brightness difference (the hue wrapped round red, if "
      "asked) and scaled by the tolerance, then inverted and combined with the layer's own "
      "alpha if asked. Then, if asked: removes the key color from the soft edges, which "
      "changes their colors; sets the matte's levels; grows, chokes and feathers it. Adds an "
      "alpha channel when the layer has none; pixels outside the selection keep their alpha.",
      "keyfade developers", "keyfade developers", "2026", kMenuLabel, kImageTypes, GIMP_PLUGIN,
      G_N_ELEMENTS(arguments2), 0, arguments2, nullptr);
  gimp_plugin_menu_register(kProcedure, "<Image>/Colors");
}

// The settings of the procedure's last run in this GIMP session, if any.
bool StoredSettings(const char* procedure, Procedure which, KeySettings& settings) {
  KeySettings stored;
  if (gimp_get_data_size(procedure) == static_cast<gint>(sizeof stored) &&
      gimp_get_data(procedure, &stored) && keyfade::gimp::SettingsProblem(stored, which).empty()) {
    settings = stored;
    return true;
  }
  return false;
}

KeySettings SettingsFromArguments(const GimpParam* params, Procedure which) {
  guchar r = 0, g = 0, b = 0;
  gimp_rgb_get_uchar(&params[3].data.d_color, &r, &g, &b);
  KeySettings settings;
  settings.red = r;
  settings.green = g;
  settings.blue = b;
  settings.type = params[4].data.d_int32;
  settings.tolerance = params[5].data.d_int32;
  settings.curve = params[6].data.d_int32;
  settings.invert = params[7].data.d_int32;
  settings.combine = params[8].data.d_int32;
  settings.sample = params[9].data.d_int32;
  if (which == Procedure::Keyfade) return settings;
  settings.unblend = params[10].data.d_int32;
  settings.black = params[11].data.d_int32;
  settings.white = params[12].data.d_int32;
  settings.grow = params[13].data.d_int32;
  settings.choke = params[14].data.d_int32;
  settings.feather = params[15].data.d_int32;
  settings.extraKeyCount = params[16].data.d_int32;
  if (settings.extraKeyCount < 0 || settings.extraKeyCount > keyfade::gimp::kExtraKeysMax) {
    return settings;  // the check names it; the array is not read
  }
  if (settings.extraKeyCount > 0 && params[17].data.d_int32array == nullptr) {
    settings.extraKeyCount = -1;
    return settings;
  }
  for (gint i = 0; i < settings.extraKeyCount; ++i) {
    settings.extraKeys[static_cast<std::size_t>(i)] = params[17].data.d_int32array[i];
  }
  return settings;
}

void Run(const gchar* name, gint nparams, const GimpParam* params, gint* nreturnVals,
         GimpParam** returnVals) {
  static GimpParam values[2];
  static std::string error;
  *returnVals = values;
  *nreturnVals = 1;
  values[0].type = GIMP_PDB_STATUS;
  values[0].data.d_status = GIMP_PDB_SUCCESS;

  // A status with, for a script, the sentence that says why.
  const auto fail = [&](GimpPDBStatusType status, const std::string& why, bool interactive) {
    values[0].data.d_status = status;
    if (interactive) {
      gimp_message(why.c_str());
      return;
    }
    error = why;
    *nreturnVals = 2;
    values[1].type = GIMP_PDB_STRING;
    values[1].data.d_string = const_cast<gchar*>(error.c_str());
  };

  const bool first = std::strcmp(name, kFirstProcedure) == 0;
  const Procedure which = first ? Procedure::Keyfade : Procedure::Keyfade2;
  const char* procedure = first ? kFirstProcedure : kProcedure;
  if (nparams < 3) return fail(GIMP_PDB_CALLING_ERROR, "Too few arguments.", false);
  const auto mode = static_cast<GimpRunMode>(params[0].data.d_int32);
  const gint32 image = params[1].data.d_image;
  const gint32 drawable = params[2].data.d_drawable;
  const bool interactive = mode == GIMP_RUN_INTERACTIVE;

  if (const std::string problem = keyfade::gimp::DrawableProblem(drawable); !problem.empty()) {
    return fail(interactive ? GIMP_PDB_EXECUTION_ERROR : GIMP_PDB_CALLING_ERROR, problem,
                interactive);
  }

  KeySettings settings;
  switch (mode) {
    case GIMP_RUN_INTERACTIVE: {
      const bool stored = StoredSettings(procedure, which, settings);
      if (!keyfade::gimp::RunKeyDialog(image, drawable, settings, stored)) {
        values[0].data.d_status = GIMP_PDB_CANCEL;
        return;
      }
      break;
    }
    case GIMP_RUN_NONINTERACTIVE:
      if (first && nparams != kFirstArguments) {
        return fail(GIMP_PDB_CALLING_ERROR,
                    "plug-in-keyfade takes 10 arguments: run mode, image, drawable, key color, "
                    "key type, tolerance, curve, invert, combine and sample size.",
                    false);
      }
      if (!first && nparams != kArguments) {
        return fail(GIMP_PDB_CALLING_ERROR,
                    "plug-in-keyfade2 takes 18 arguments: run mode, image, drawable, key color, "
                    "key type, tolerance, curve, invert, combine, sample size, unblend, black, "
                    "white, grow, choke, feather, the number of extra keys and the extra keys.",
                    false);
      }
      settings = SettingsFromArguments(params, which);
      if (const std::string problem = keyfade::gimp::SettingsProblem(settings, which);
          !problem.empty()) {
        return fail(GIMP_PDB_CALLING_ERROR, problem, false);
      }
      break;
    case GIMP_RUN_WITH_LAST_VALS:
      StoredSettings(procedure, which, settings);
      break;
    default:
      return fail(GIMP_PDB_CALLING_ERROR, "The run mode is none of 0, 1 and 2.", false);
  }

  if (const std::string problem =
          keyfade::gimp::ApplyKey(image, drawable, keyfade::gimp::RequestOf(settings));
      !problem.empty()) {
    return fail(GIMP_PDB_EXECUTION_ERROR, problem, interactive);
  }
  if (mode != GIMP_RUN_NONINTERACTIVE) gimp_displays_flush();
  gimp_set_data(procedure, &settings, sizeof settings);
}

const GimpPlugInInfo kPlugInInfo = {nullptr, nullptr, Query, Run};

}  // namespace

int main(int argc, char** argv) { return gimp_main(&kPlugInInfo, argc, argv); }
